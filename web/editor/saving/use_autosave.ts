// The editor's autosave in the page: one controller per editor view, fed the open document,
// asking about conflicts through the shared confirmation, resending parked text when the
// connection may be back, and holding the window while typing has not reached the service.
import { useEffect, useRef, useState } from "react";
import { msg } from "@lingui/core/macro";
import { useLingui } from "@lingui/react/macro";
import { refreshSessionToken } from "@/api/client";
import type { DocumentNode } from "@/api/model";
import * as offline from "@/api/offline_store";
import { createDocumentVersion, fetchDocumentPulse, saveDocumentContent } from "@/api/routes";
import { useConfirm } from "@/shell/confirm";
import { createAutosave, type Autosave, type AutosaveCallbacks, type AutosaveDeps, type AutosaveDocument } from "./autosave";
import { installAutosaveFlushHook, registerAutosaveFlush } from "./autosave_flush";
import { reportSaveStatus } from "./save_status";

const deviceStore: AutosaveDeps["store"] = {
  queuePendingSave: offline.queuePendingSave,
  readPendingSave: offline.readPendingSave,
  deletePendingSave: offline.deletePendingSave,
  appendOfflineJournal: offline.appendOfflineJournal,
  isLocalId: offline.isLocalId,
  resolveLocalId: offline.resolveLocalId,
  isNetworkError: offline.isNetworkError,
};

/** Keeps the service's text as a version, then answers the update time that text has. */
async function keepServiceText(documentId: string, writtenBy: string | null): Promise<string | Date | null> {
  await createDocumentVersion(
    documentId,
    writtenBy ? `Before keeping this device's text over ${writtenBy}'s` : "Before keeping this device's text",
  );
  return (await fetchDocumentPulse(documentId))?.updatedAt ?? null;
}

export function autosaveDocumentOf(document: DocumentNode): AutosaveDocument {
  const activity = (document as { connectorActivity?: { client?: unknown } | null }).connectorActivity;
  return {
    id: document.id,
    title: document.title,
    updatedAt: document.updatedAt ?? null,
    contentJson: document.contentJson,
    contentText: document.contentText,
    writtenByClient: typeof activity?.client === "string" ? activity.client : null,
  };
}

const resendEvents = ["online", "focus", offline.offlineFlushedEvent] as const;

/**
 * The autosave of the editor showing `document`. `callbacks` is read afresh at each use, so it
 * may close over the latest props.
 */
export function useAutosave(document: DocumentNode | null, callbacks: () => AutosaveCallbacks): Autosave {
  const { t } = useLingui();
  const confirm = useConfirm();
  const asked = useRef({ t, confirm, callbacks });
  asked.current = { t, confirm, callbacks };

  const [autosave] = useState(() =>
    createAutosave({
      saveDocumentContent,
      keepServiceText,
      store: deviceStore,
      report: reportSaveStatus,
      callbacks: () => asked.current.callbacks(),
      isOnline: () => (typeof navigator === "undefined" ? null : navigator.onLine),
      askConflict: async (writtenBy) => {
        const { t: tr, confirm: ask } = asked.current;
        const reload = await ask({
          title: writtenBy ? tr(msg`${writtenBy} changed this document`) : tr(msg`Document changed elsewhere`),
          description: writtenBy
            ? tr(
                msg`${writtenBy} wrote to this document through the connector while you were editing it. Keep editing moves your text into a new document of its own, so neither version is lost. Reload latest discards your unsaved text and shows what ${writtenBy} wrote.`,
              )
            : tr(
                msg`Another device saved a newer version. Keep editing moves your text into a new document of its own, so neither version is lost. Reload latest discards your unsaved text and shows the newer version.`,
              ),
          confirmLabel: tr(msg`Reload latest`),
          cancelLabel: tr(msg`Keep editing`),
          destructive: true,
        });
        return reload ? "reload" : "keep";
      },
    }),
  );

  // The open document, and every new copy of it the workspace passes (updates from elsewhere).
  const id = document?.id ?? null;
  useEffect(() => {
    autosave.open(document ? autosaveDocumentOf(document) : null);
    offline.setOpenDocumentId(id);
    // Only what the autosave compares: a new object with the same record changes nothing.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [autosave, id, document?.updatedAt, document?.contentText, document?.contentJson, document?.title]);

  useEffect(() => {
    offline.setUnsavedTypingProbe(() => autosave.isPending());
    const resend = () => void refreshSessionToken().finally(() => void autosave.resend());
    // The host has every pending autosave sent before it closes or reloads the window...
    installAutosaveFlushHook();
    const unregister = registerAutosaveFlush(() => autosave.flush());
    // ...and what is still unsent after its wait asks the user first.
    const guard = (event: BeforeUnloadEvent) => {
      if (!autosave.isBusy()) return;
      void autosave.flush();
      event.preventDefault();
      event.returnValue = "";
    };
    for (const name of resendEvents) window.addEventListener(name, resend);
    window.addEventListener("beforeunload", guard);
    return () => {
      for (const name of resendEvents) window.removeEventListener(name, resend);
      window.removeEventListener("beforeunload", guard);
      unregister();
      offline.setUnsavedTypingProbe(null);
      offline.setOpenDocumentId(null);
      autosave.dispose();
    };
  }, [autosave]);

  return autosave;
}
