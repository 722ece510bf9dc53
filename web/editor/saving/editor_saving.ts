// What the editor hands to the service and reports after a content save; the autosave module
// (autosave.ts) sends it.

import type { Id } from "@/api/model";
import type { ContentNode } from "../document/document_content";

export type ContentPayload = { contentJson: ContentNode; contentText: string };

export type ContentSavedPayload = ContentPayload & {
  documentId: Id;
  title: string;
  updatedAt: Date;
  scanState?: string;
};
