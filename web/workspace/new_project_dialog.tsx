// The dialog that starts a project: a name, a kind and a few lines that become its brief.
import { useState } from "react";
import { projectKindLabels, projectKinds, type ProjectKind } from "@/cards/story_vocabulary";
import { useT } from "@/i18n/locale_provider";
import { Button } from "@/shell/ui/button";
import { FieldInput, FieldSelect, FieldTextarea, StackedField } from "@/shell/ui/fields";
import { Modal, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";

export interface NewProject {
  name: string;
  kind: ProjectKind;
  brief: string;
}

export function NewProjectDialog({
  open,
  onOpenChange,
  onCreate,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onCreate: (project: NewProject) => Promise<void>;
}) {
  const t = useT();
  const [name, setName] = useState("");
  const [kind, setKind] = useState<ProjectKind>("fiction");
  const [brief, setBrief] = useState("");
  const [running, setRunning] = useState(false);

  const reset = () => {
    setName("");
    setKind("fiction");
    setBrief("");
  };
  const close = (next: boolean) => {
    if (!next) reset();
    onOpenChange(next);
  };
  const create = async () => {
    if (!name.trim() || running) return;
    setRunning(true);
    try {
      await onCreate({ name: name.trim(), kind, brief: brief.trim() });
      close(false);
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal open={open} onOpenChange={close}>
      <ModalContent className="sm:max-w-[560px]">
        <ModalHeader>
          <p className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t("gKi-a_" /* New project */)}</p>
          <ModalTitle>{t("ZWEE8b" /* Start a project */)}</ModalTitle>
          <ModalDescription>{t("DRrsix" /* Give Quorvel enough shape to create a quiet workspace and a first brief. */)}</ModalDescription>
        </ModalHeader>
        <form
          className="flex flex-col gap-4"
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <StackedField label={t("OyIC0Q" /* Project name */)}>
            <FieldInput
              autoFocus
              value={name}
              placeholder={t("QZAlnV" /* Example: The City Without Echoes */)}
              onChange={(event) => setName(event.target.value)}
            />
          </StackedField>
          <StackedField label={t("3Kkwu9" /* Project kind */)}>
            <FieldSelect value={kind} onChange={(event) => setKind(event.target.value as ProjectKind)}>
              {projectKinds.map((value) => (
                <option key={value} value={value}>
                  {t(projectKindLabels[value])}
                </option>
              ))}
            </FieldSelect>
          </StackedField>
          <StackedField label={t("YIDfyV" /* Starting brief */)}>
            <FieldTextarea
              rows={7}
              value={brief}
              placeholder={t("0zbdXQ" /* A few lines about the idea, world, promise, conflict, audience, or anything you already know. */)}
              onChange={(event) => setBrief(event.target.value)}
            />
          </StackedField>
          <ModalFooter className="items-center sm:justify-between">
            <p className="text-xs text-muted-foreground">{t("UI85qz" /* Saved as the Project Brief. You can rewrite it later. */)}</p>
            <div className="flex gap-2">
              <Button type="button" variant="ghost" onClick={() => close(false)}>
                {t("dEgA5A" /* Cancel */)}
              </Button>
              <Button type="submit" disabled={!name.trim() || running} className="bg-teal-700 text-white hover:bg-teal-800">
                {running ? t("HM56Bx" /* Creating... */) : t("Q7h9s_" /* Create project */)}
              </Button>
            </div>
          </ModalFooter>
        </form>
      </ModalContent>
    </Modal>
  );
}
