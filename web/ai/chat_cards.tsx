// The cards a reply can carry: approval questions, suggestions that become a checklist item, a
// document or folder, a saved source or a Scan, and the explanation of a failed request. They
// hold no connection: each action is a callback of the chat, and a card's state lives only
// while its message is shown.
import { useLingui } from "@lingui/react/macro";
import { ChevronDownIcon, ChevronRightIcon, FilePlusIcon, FolderPlusIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { fetchReadEstimate, type ReadEstimate } from "./chat_service";
import { checklistCategories, checklistCategoryLabels, sourceTypeLabels, type ChecklistCategory } from "@/cards/story_vocabulary";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { cn } from "@/shell/ui/cn";
import { formatCostEstimate, parseChatError, safeLinkTarget, type ToolPart, toolNameOf } from "./chat_model";
import { researchRequestFrom, type ResearchOutcome, type ResearchRequest, type ResearchResult } from "./research_model";

export type { ResearchOutcome, ResearchRequest, ResearchResult } from "./research_model";
import { useAiSettingsStore, chosenModel } from "./settings_store";

const inputOf = (part: ToolPart): Record<string, unknown> =>
  typeof part.input === "object" && part.input !== null ? (part.input as Record<string, unknown>) : {};
const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const wholeNumber = (value: number, locale?: string) => new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(value);

export function WorkingDots() {
  return (
    <span className="inline-flex items-center gap-1" aria-hidden>
      {["bg-teal-500", "bg-cyan-500", "bg-teal-500"].map((color, i) => (
        <span key={i} className={cn("size-1.5 animate-pulse rounded-full", color)} style={{ animationDelay: `${i * 120}ms` }} />
      ))}
    </span>
  );
}

export function PendingReplyIndicator({ label }: { label?: string | null }) {
  return (
    <div data-testid="pending-reply" className="flex items-center gap-2 px-1 text-[12px] text-muted-foreground">
      <span className="font-semibold text-foreground">Quorvel</span>
      <WorkingDots />
      <span>{label || "Thinking..."}</span>
    </div>
  );
}

export function ChatErrorDetails({ message }: { message: string }) {
  const { t } = useLingui();
  const payload = parseChatError(message);
  if (!payload) {
    return <p className="max-h-40 overflow-y-auto whitespace-pre-wrap break-words text-[12px]">{message}</p>;
  }
  const provider = payload.provider ?? "";
  const model = payload.model ?? "";
  let line: string;
  if (payload.code === "tokens_per_minute" && typeof payload.limit === "number" && typeof payload.requested === "number") {
    line = t`${provider} allows ${payload.limit.toLocaleString()} tokens per minute on this key, and this request needed ${payload.requested.toLocaleString()}. The model is fine; the key's plan is the limit.`;
  } else if (payload.code === "tokens_per_minute") {
    line = t`${provider} refused the request: it was larger than this key allows per minute for ${model}.`;
  } else if (payload.code === "context_window") {
    line = t`This request was longer than ${model} can hold. Try a model with a larger context window.`;
  } else {
    line = payload.fallback ?? "";
  }
  return (
    <div className="flex flex-col gap-1 text-[12px]">
      <p>{line}</p>
      {payload.detail && (
        <details>
          <summary className="cursor-pointer">{t`Technical detail`}</summary>
          <pre className="max-h-32 overflow-auto whitespace-pre-wrap text-[11px]">{payload.detail}</pre>
        </details>
      )}
    </div>
  );
}

export function ToolApprovalCard({
  part,
  running,
  onApprovalResponse,
}: {
  part: ToolPart;
  running: boolean;
  onApprovalResponse: (id: string, approved: boolean) => void;
}) {
  const { t } = useLingui();
  const input = inputOf(part);
  const title = trimmed(input.title);
  const query = trimmed(input.query);
  const documentId = typeof input.documentId === "string" ? input.documentId : null;
  const model = useAiSettingsStore((s) => chosenModel(s, s.activeProvider));
  const [estimate, setEstimate] = useState<ReadEstimate | null>(null);
  useEffect(() => {
    if (!documentId) return;
    let live = true;
    void fetchReadEstimate(documentId, model).then((found) => live && setEstimate(found));
    return () => {
      live = false;
    };
  }, [documentId, model]);
  const approvalId = part.approval?.id;
  if (!approvalId) return null;

  const searching = toolNameOf(part) === "search_sources";
  const cost = formatCostEstimate(estimate?.estimatedCostUsd);
  return (
    <div
      data-testid="tool-approval"
      className="my-2 flex flex-col gap-2 rounded-lg border border-teal-300 bg-teal-50/60 p-3 text-[12px] dark:bg-teal-950/30"
    >
      {searching ? (
        <p>
          {t`Quorvel would like to search the web for sources`}
          {query && (
            <>
              : <strong>“{query}”</strong>
            </>
          )}
          {t`. The search uses your research provider and its results can be saved to Sources.`}
        </p>
      ) : (
        <p>
          {t`Quorvel would like to read`} <strong>“{title || t`a long document`}”</strong>{" "}
          {t`in full. It is a longer read, so it spends more tokens.`}
          {estimate && (
            <span className="block text-muted-foreground">
              {t`${wholeNumber(estimate.words)} words · ~${wholeNumber(estimate.estimatedTokens)} tokens`}
              {cost && ` · ${cost}`}
            </span>
          )}
        </p>
      )}
      <div className="flex gap-2">
        <Button size="xs" disabled={running} onClick={() => onApprovalResponse(approvalId, true)}>
          {searching ? t`Search` : t`Read it`}
        </Button>
        <Button size="xs" variant="outline" disabled={running} onClick={() => onApprovalResponse(approvalId, false)}>
          {t`Not now`}
        </Button>
      </div>
    </div>
  );
}

function categoryOf(value: unknown): ChecklistCategory {
  return checklistCategories.includes(value as ChecklistCategory) ? (value as ChecklistCategory) : "risk";
}

export function ChecklistSuggestionCard({
  part,
  onAdd,
  onDismiss,
}: {
  part: ToolPart;
  onAdd: (title: string, description: string, category: ChecklistCategory) => Promise<void>;
  onDismiss?: () => void;
}) {
  const { t } = useLingui();
  const [state, setState] = useState<"idle" | "adding" | "added" | "dismissed">("idle");
  const [expanded, setExpanded] = useState(false);
  const input = inputOf(part);
  const title = trimmed(input.title);
  const description = trimmed(input.description);
  const category = categoryOf(input.category);
  if (!title || part.state === "input-streaming" || state === "dismissed") return null;
  if (state === "added") return <Badge variant="outline">{t`✓ Checklist: ${title}`}</Badge>;
  if (!expanded) {
    return (
      <button
        type="button"
        className="block text-left text-[12px] text-teal-700 hover:underline dark:text-teal-300"
        onClick={() => setExpanded(true)}
      >
        {t`Suggested check:`} {title} →
      </button>
    );
  }
  const add = async () => {
    setState("adding");
    try {
      await onAdd(title, description, category);
      setState("added");
    } catch {
      setState("idle");
    }
  };
  return (
    <div data-testid="checklist-suggestion" className="flex flex-col gap-1.5 rounded-lg border border-border p-3 text-[12px]">
      <button type="button" className="flex items-center gap-1 text-left font-medium" onClick={() => setExpanded(false)}>
        {t`Suggested check:`} {title} <ChevronDownIcon className="size-3.5" />
      </button>
      <p className="text-muted-foreground">
        {t`Suggested check`} · {t(checklistCategoryLabels[category])}
      </p>
      <p className="font-semibold">{title}</p>
      {description && <p>{description}</p>}
      <div className="flex gap-2">
        <Button size="xs" disabled={state === "adding"} onClick={() => void add()}>
          {t`Add to checklist`}
        </Button>
        <Button
          size="xs"
          variant="outline"
          onClick={() => {
            setState("dismissed");
            onDismiss?.();
          }}
        >
          {t`Dismiss`}
        </Button>
      </div>
    </div>
  );
}

export function ScanOfferCard({ running, onLaunchScan }: { running: boolean; onLaunchScan: () => void }) {
  const { t } = useLingui();
  const [state, setState] = useState<"idle" | "launched" | "dismissed">("idle");
  if (state === "dismissed") return null;
  if (state === "launched") return <Badge variant="outline">{t`✓ Scan requested`}</Badge>;
  return (
    <div data-testid="scan-offer" className="flex flex-col gap-1.5 rounded-lg border border-border p-3 text-[12px]">
      <p className="font-semibold">{t`Scan this document`}</p>
      <p className="text-muted-foreground">
        {t`Quorvel will read the whole document and refresh the project memory, then report what changed. If it has a cost, you confirm it before the scan runs.`}
      </p>
      <div className="flex gap-2">
        <Button
          size="xs"
          disabled={running}
          onClick={() => {
            setState("launched");
            onLaunchScan();
          }}
        >
          {t`Launch scan`}
        </Button>
        <Button size="xs" variant="outline" onClick={() => setState("dismissed")}>
          {t`Not now`}
        </Button>
      </div>
    </div>
  );
}

export interface DocumentSuggestion {
  kind: "document" | "folder";
  title: string;
  parentId: string | null;
  markdown: string;
}

export function DocumentSuggestionCard({
  part,
  onCreate,
}: {
  part: ToolPart;
  onCreate: (suggestion: DocumentSuggestion) => Promise<void>;
}) {
  const { t } = useLingui();
  const [state, setState] = useState<"idle" | "creating" | "created" | "dismissed">("idle");
  const [expanded, setExpanded] = useState(false);
  const input = inputOf(part);
  const suggestion: DocumentSuggestion = {
    kind: input.kind === "folder" ? "folder" : "document",
    title: trimmed(input.title),
    parentId: typeof input.parentId === "string" ? input.parentId : null,
    markdown: typeof input.markdown === "string" ? input.markdown : "",
  };
  const { kind, title } = suggestion;
  if (!title || part.state === "input-streaming" || state === "dismissed") return null;
  if (state === "created")
    return <Badge variant="outline">{kind === "folder" ? t`✓ Created folder: ${title}` : t`✓ Created document: ${title}`}</Badge>;
  const Icon = kind === "folder" ? FolderPlusIcon : FilePlusIcon;
  const header = (
    <button type="button" className="flex w-full items-center gap-1.5 text-left text-[12px]" onClick={() => setExpanded(!expanded)}>
      <Icon className="size-3.5" />
      <span>{kind === "folder" ? t`Suggested folder:` : t`Suggested document:`}</span>
      <span className="font-medium">{title}</span>
      {expanded ? <ChevronDownIcon className="ml-auto size-3.5" /> : <ChevronRightIcon className="ml-auto size-3.5" />}
    </button>
  );
  if (!expanded) return <div className="rounded-lg border border-border px-3 py-2">{header}</div>;
  const create = async () => {
    setState("creating");
    try {
      await onCreate(suggestion);
      setState("created");
    } catch {
      setState("idle");
    }
  };
  const markdown = suggestion.markdown.trim();
  return (
    <div data-testid="document-suggestion" className="flex flex-col gap-1.5 rounded-lg border border-border p-3 text-[12px]">
      {header}
      <Badge variant="outline">{kind === "folder" ? t`Folder` : t`Document`}</Badge>
      <p className="font-semibold">{title}</p>
      {kind === "document" &&
        (markdown ? (
          <pre className="max-h-40 overflow-auto whitespace-pre-wrap rounded bg-muted p-2 text-[11px]">{markdown}</pre>
        ) : (
          <p className="text-muted-foreground">{t`The document starts empty.`}</p>
        ))}
      <div className="flex gap-2">
        <Button size="xs" disabled={state === "creating"} onClick={() => void create()}>
          {state === "creating" ? t`Creating…` : t`Create`}
        </Button>
        <Button size="xs" variant="outline" onClick={() => setState("dismissed")}>
          {t`Dismiss`}
        </Button>
      </div>
    </div>
  );
}

export function researchRequestOf(part: ToolPart): ResearchRequest | null {
  return researchRequestFrom(part.input);
}

export interface ResearchSearchState {
  results: ResearchResult[];
  error: string | null;
  searching: boolean;
}

/** A source check: what to look for and why, the search, and its results to open or keep. */
export function ResearchRequestView({
  request,
  state,
  saved,
  pending,
  onSearch,
  onDiscard,
  onSave,
}: {
  request: ResearchRequest;
  state: ResearchSearchState;
  saved: readonly string[];
  pending: boolean;
  onSearch: () => void;
  onDiscard: () => void;
  onSave: (result: ResearchResult) => void;
}) {
  const { t } = useLingui();
  return (
    <div data-testid="research-request" className="flex flex-col gap-1.5">
      <p className="text-violet-700 dark:text-violet-300">
        {t`Source check`} · {t(sourceTypeLabels[request.sourceType])}
      </p>
      <p className="font-semibold">{t`Research needed`}</p>
      {request.reason && <p>{request.reason}</p>}
      <p className="text-muted-foreground">{t`Search query`}</p>
      <p>{request.query}</p>
      <div className="flex gap-2">
        <Button size="xs" disabled={pending || state.searching} onClick={onSearch}>
          {state.searching ? t`Searching...` : t`Search sources`}
        </Button>
        <Button size="xs" variant="outline" disabled={pending} onClick={onDiscard}>
          {t`Discard`}
        </Button>
      </div>
      {state.error && (
        <p role="alert" className="rounded border border-red-300 bg-red-50 p-2 text-red-800 dark:bg-red-950/40 dark:text-red-200">
          {state.error}
        </p>
      )}
      {state.results.length > 0 && (
        <div className="flex flex-col gap-2">
          <p className="font-semibold">{t`Results`}</p>
          {state.results.map((result) => (
            <div key={result.url} data-testid="research-result" className="rounded border border-border p-2">
              <a href={safeLinkTarget(result.url) ?? undefined} target="_blank" rel="noopener noreferrer" className="font-medium underline">
                {result.title}
              </a>
              {result.provider && <Badge variant="outline">{result.provider}</Badge>}
              {result.snippet && <p className="line-clamp-3 text-muted-foreground">{result.snippet}</p>}
              <p className="text-[11px] break-all text-muted-foreground">{result.publishedAt || result.url}</p>
              <div className="flex gap-2">
                <a href={safeLinkTarget(result.url) ?? undefined} target="_blank" rel="noopener noreferrer" className="underline">
                  {t`Open`}
                </a>
                {saved.includes(result.url) ? (
                  <Badge variant="outline">{t`Saved`}</Badge>
                ) : (
                  <Button size="xs" disabled={pending} onClick={() => onSave(result)}>
                    {t`Add source`}
                  </Button>
                )}
              </div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function ResearchSuggestionCard({
  part,
  onRunResearch,
  onSaveResearchResult,
}: {
  part: ToolPart;
  onRunResearch: (request: ResearchRequest) => Promise<ResearchOutcome>;
  onSaveResearchResult: (request: ResearchRequest, result: ResearchResult) => Promise<void>;
}) {
  const { t } = useLingui();
  const [expanded, setExpanded] = useState(false);
  const [discarded, setDiscarded] = useState(false);
  const [results, setResults] = useState<ResearchResult[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [searching, setSearching] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState<string[]>([]);
  const request = researchRequestOf(part);
  if (!request || part.state === "input-streaming" || discarded) return null;

  const search = async () => {
    setSearching(true);
    setError(null);
    try {
      const outcome = await onRunResearch(request);
      if (outcome.ok) setResults(outcome.results);
      else setError(outcome.error);
    } catch {
      setError(t`The research search failed.`);
    } finally {
      setSearching(false);
    }
  };
  const save = async (result: ResearchResult) => {
    setSaving(true);
    try {
      await onSaveResearchResult(request, result);
      setSaved((list) => [...list, result.url]);
    } catch {
      setError(t`Could not save this source.`);
    } finally {
      setSaving(false);
    }
  };
  const header = (
    <button
      type="button"
      className="flex items-center gap-1 text-left text-[12px] text-violet-700 hover:underline dark:text-violet-300"
      onClick={() => setExpanded(!expanded)}
    >
      {t`Source check:`} {request.question} {expanded ? <ChevronDownIcon className="size-3.5" /> : "→"}
      {saved.length > 0 && <Badge variant="outline">✓ {saved.length}</Badge>}
    </button>
  );
  if (!expanded) return header;
  return (
    <div data-testid="research-suggestion" className="flex flex-col gap-1.5 rounded-lg border border-violet-200 p-3 text-[12px]">
      {header}
      <ResearchRequestView
        request={request}
        state={{ results, error, searching }}
        saved={saved}
        pending={saving}
        onSearch={() => void search()}
        onDiscard={() => setDiscarded(true)}
        onSave={(result) => void save(result)}
      />
    </div>
  );
}
