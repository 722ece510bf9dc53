// The content the editor hands to the service and the notifications it gives the workspace; the
// saving itself (timer, queue, conflicts, parking) is the autosave module's.

import type { Id } from "@/api/model";
import type { ContentNode } from "./document_content";

export type ContentPayload = { contentJson: ContentNode; contentText: string };

export type ContentSavedPayload = ContentPayload & {
  documentId: Id;
  title: string;
  updatedAt: Date;
  scanState?: string;
};
