// One application-wide place that asks the user to confirm something or type a short text,
// answering through promises so callers read like ordinary sequential code.
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { useLingui } from "@lingui/react/macro";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "./ui/alert_dialog";
import { Input } from "./ui/input";

export interface ConfirmRequest {
  title: string;
  description?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
}

export interface PromptRequest {
  title: string;
  description?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  placeholder?: string;
  defaultValue?: string;
  /** A refusal text keeps the dialog open with the typed answer and shows why. */
  validate?: (answer: string) => string | null;
}

export type Confirm = (request: ConfirmRequest) => Promise<boolean>;
export type Prompt = (request: PromptRequest) => Promise<string | null>;

// Outside a provider nobody can answer, so the answer is "no" at once.
const ConfirmContext = createContext<Confirm>(() => Promise.resolve(false));
const PromptContext = createContext<Prompt>(() => Promise.resolve(null));

export function useConfirm(): Confirm {
  return useContext(ConfirmContext);
}

export function usePrompt(): Prompt {
  return useContext(PromptContext);
}

interface Pending<Request, Answer> {
  request: Request;
  resolve: (answer: Answer) => void;
}

export function ConfirmProvider({ children }: { children: ReactNode }) {
  const { t } = useLingui();
  const [confirmState, setConfirmState] = useState<Pending<ConfirmRequest, boolean> | null>(null);
  const [promptState, setPromptState] = useState<Pending<PromptRequest, string | null> | null>(null);
  const [promptText, setPromptText] = useState("");
  const [promptError, setPromptError] = useState<string | null>(null);
  // The resolvers live in refs as well, so a second request answers the first even when both
  // arrive before React has rendered the first.
  const confirmPending = useRef<Pending<ConfirmRequest, boolean> | null>(null);
  const promptPending = useRef<Pending<PromptRequest, string | null> | null>(null);
  const promptTextRef = useRef("");
  const promptInput = useRef<HTMLInputElement>(null);

  const confirm = useCallback<Confirm>(
    (request) =>
      new Promise<boolean>((resolve) => {
        confirmPending.current?.resolve(false);
        const pending = { request, resolve };
        confirmPending.current = pending;
        setConfirmState(pending);
      }),
    [],
  );

  const prompt = useCallback<Prompt>(
    (request) =>
      new Promise<string | null>((resolve) => {
        promptPending.current?.resolve(null);
        const pending = { request, resolve };
        promptPending.current = pending;
        promptTextRef.current = request.defaultValue ?? "";
        setPromptText(promptTextRef.current);
        setPromptError(null);
        setPromptState(pending);
      }),
    [],
  );

  const answerConfirm = (answer: boolean) => {
    const pending = confirmPending.current;
    if (!pending) return;
    confirmPending.current = null;
    setConfirmState(null);
    pending.resolve(answer);
  };

  const answerPrompt = (answer: string | null) => {
    const pending = promptPending.current;
    if (!pending) return;
    const refusal = answer === null ? null : (pending.request.validate?.(answer) ?? null);
    if (refusal) {
      setPromptError(refusal);
      promptInput.current?.focus();
      return;
    }
    promptPending.current = null;
    setPromptState(null);
    pending.resolve(answer);
  };

  const confirmRequest = confirmState?.request;
  const promptRequest = promptState?.request;

  return (
    <ConfirmContext.Provider value={confirm}>
      <PromptContext.Provider value={prompt}>
        {children}
        <AlertDialog open={confirmState !== null} onOpenChange={(open) => !open && answerConfirm(false)}>
          {confirmRequest && (
            <AlertDialogContent>
              <AlertDialogHeader>
                <AlertDialogTitle>{confirmRequest.title}</AlertDialogTitle>
                {confirmRequest.description && <AlertDialogDescription>{confirmRequest.description}</AlertDialogDescription>}
              </AlertDialogHeader>
              <AlertDialogFooter>
                <AlertDialogCancel onClick={() => answerConfirm(false)}>{confirmRequest.cancelLabel ?? t`Cancel`}</AlertDialogCancel>
                <AlertDialogAction variant={confirmRequest.destructive ? "destructive" : "default"} onClick={() => answerConfirm(true)}>
                  {confirmRequest.confirmLabel ?? t`Confirm`}
                </AlertDialogAction>
              </AlertDialogFooter>
            </AlertDialogContent>
          )}
        </AlertDialog>
        <AlertDialog open={promptState !== null} onOpenChange={(open) => !open && answerPrompt(null)}>
          {promptRequest && (
            <AlertDialogContent
              onOpenAutoFocus={(event) => {
                event.preventDefault();
                promptInput.current?.focus();
              }}
            >
              <AlertDialogHeader>
                <AlertDialogTitle>{promptRequest.title}</AlertDialogTitle>
                {promptRequest.description && <AlertDialogDescription>{promptRequest.description}</AlertDialogDescription>}
              </AlertDialogHeader>
              <Input
                ref={promptInput}
                value={promptText}
                placeholder={promptRequest.placeholder}
                aria-invalid={promptError ? true : undefined}
                aria-describedby={promptError ? "prompt-error" : undefined}
                onChange={(event) => {
                  promptTextRef.current = event.target.value;
                  setPromptText(event.target.value);
                  setPromptError(null);
                }}
                onKeyDown={(event) => {
                  if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
                  event.preventDefault();
                  answerPrompt(promptTextRef.current);
                }}
              />
              {promptError ? (
                <p id="prompt-error" role="alert" className="text-sm text-destructive">
                  {promptError}
                </p>
              ) : null}
              <AlertDialogFooter>
                <AlertDialogCancel onClick={() => answerPrompt(null)}>{promptRequest.cancelLabel ?? t`Cancel`}</AlertDialogCancel>
                <AlertDialogAction
                  onClick={(event) => {
                    // A refused answer keeps the dialog open instead of letting it close itself.
                    if (promptPending.current?.request.validate?.(promptTextRef.current)) event.preventDefault();
                    answerPrompt(promptTextRef.current);
                  }}
                >
                  {promptRequest.confirmLabel ?? t`OK`}
                </AlertDialogAction>
              </AlertDialogFooter>
            </AlertDialogContent>
          )}
        </AlertDialog>
      </PromptContext.Provider>
    </ConfirmContext.Provider>
  );
}
