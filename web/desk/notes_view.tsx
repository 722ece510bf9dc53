// The open document's notes on passages: each with its state, its quote (which opens the
// editor at the passage) and a delete. The desk's note texts are fixed English.
import { useLingui } from "@lingui/react/macro";
import { Trash2Icon } from "lucide-react";
import { useState } from "react";
import type { AnnotationStateValue, DocumentNode, Id, Project } from "@/api/model";
import * as routes from "@/api/routes";
import { annotationStateLabels, annotationStates } from "@/cards/story_vocabulary";
import { reportSaveStatus } from "@/editor/saving/save_status";
import { Badge } from "@/shell/ui/badge";
import { Button } from "@/shell/ui/button";
import { FieldRow, FieldSelect } from "@/shell/ui/fields";
import { documentNotes, openNoteCount, openNotesHeading } from "./desk_model";
import type { usePendingWrites } from "./desk_parts";
import type { DeskRevealRequest } from "./editorial_desk";

interface NotesViewProps {
  project: Project;
  document: DocumentNode | null;
  writes: ReturnType<typeof usePendingWrites>;
  onOpenEvidence: (request: DeskRevealRequest) => void;
  onChanged: () => void | Promise<void>;
  onResync: () => void | Promise<void>;
  onOptimisticRemoveCards: (key: "checklistItems" | "annotations", ids: Id[]) => void;
}

export function NotesView({ project, document, writes, onOpenEvidence, onChanged, onResync, onOptimisticRemoveCards }: NotesViewProps) {
  const { t } = useLingui();
  // A state the user picked, shown until the reload carries it or the service refuses it.
  const [picked, setPicked] = useState<Record<Id, AnnotationStateValue>>({});
  if (!document) return <p className="text-[13px] text-muted-foreground">{t`Select a document to see its notes.`}</p>;
  const notes = documentNotes(project, document.id);

  const setState = (id: Id, state: AnnotationStateValue) => {
    setPicked((current) => ({ ...current, [id]: state }));
    void writes.run(async () => {
      try {
        await routes.setAnnotationState(id, state);
        await onChanged();
      } catch (error) {
        console.error("Could not change the note's state", error);
        reportSaveStatus("error", "document", "Could not change the note's state");
      }
      setPicked(({ [id]: _done, ...rest }) => rest);
    });
  };

  const remove = (id: Id) => {
    onOptimisticRemoveCards("annotations", [id]);
    reportSaveStatus("saving", "document", "Deleting comment...");
    void writes.run(async () => {
      try {
        await routes.deleteAnnotation(id);
        reportSaveStatus("saved", "document", "Deleted comment");
        await onChanged();
      } catch (error) {
        console.error("Could not delete annotation", error);
        reportSaveStatus("error", "document", "Could not delete comment");
        await onResync();
      }
    });
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center justify-between">
        <div className="font-heading text-[17px]" data-testid="notes-heading">
          {openNotesHeading(openNoteCount(notes))}
        </div>
        <Badge variant="secondary">{notes.length}</Badge>
      </div>
      {notes.length === 0 && (
        <p className="text-[12px] text-muted-foreground">{t`Select a passage in the editor, right-click, and choose Add note.`}</p>
      )}
      {notes.map((note) => {
        const state = picked[note.id] ?? note.state;
        return (
          <div key={note.id} data-testid={`note-${note.id}`} className="flex flex-col gap-2 rounded-md border border-border p-3">
            <div className="flex items-center justify-between">
              <Badge variant="outline">{state in annotationStateLabels ? t(annotationStateLabels[state]) : state}</Badge>
              <Button
                variant="ghost"
                size="icon"
                className="size-7"
                aria-label={t`Delete note`}
                disabled={writes.pending}
                onClick={() => remove(note.id)}
              >
                <Trash2Icon className="size-3.5" />
              </Button>
            </div>
            <p className="text-[13px] whitespace-pre-wrap">{note.body}</p>
            {note.quote && (
              <button
                type="button"
                className="text-left text-[12px] text-muted-foreground italic hover:text-foreground"
                onClick={() => onOpenEvidence({ documentId: document.id, excerpt: note.quote })}
              >
                {`\u201c${note.quote}\u201d`}
              </button>
            )}
            <FieldRow label={t`State`}>
              <FieldSelect
                aria-label={t`State`}
                value={state}
                onChange={(event) => setState(note.id, event.target.value as AnnotationStateValue)}
              >
                {annotationStates.map((value) => (
                  <option key={value} value={value}>
                    {t(annotationStateLabels[value])}
                  </option>
                ))}
              </FieldSelect>
            </FieldRow>
          </div>
        );
      })}
    </div>
  );
}
