// The dialog that starts a project: a name, a kind and a few lines that become its brief.
import { useState } from "react";
import { Trans, useLingui } from "@lingui/react/macro";
import { projectKindLabels, projectKinds, type ProjectKind } from "@/cards/story_vocabulary";
import { Button } from "@/shell/ui/button";
import { FieldInput, FieldSelect, FieldTextarea, StackedField } from "@/shell/ui/fields";
import { Modal, ModalBody, ModalContent, ModalDescription, ModalFooter, ModalHeader, ModalTitle } from "@/shell/ui/modal";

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
  const { t } = useLingui();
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
          <p className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">
            <Trans>New project</Trans>
          </p>
          <ModalTitle>
            <Trans>Start a project</Trans>
          </ModalTitle>
          <ModalDescription>
            <Trans>Give Quorvel enough shape to create a quiet workspace and a first brief.</Trans>
          </ModalDescription>
        </ModalHeader>
        <form
          className="flex min-h-0 flex-col"
          onSubmit={(event) => {
            event.preventDefault();
            void create();
          }}
        >
          <ModalBody className="flex flex-col gap-4 pb-5">
            <StackedField label={t`Project name`}>
              <FieldInput
                autoFocus
                value={name}
                placeholder={t`Example: The City Without Echoes`}
                onChange={(event) => setName(event.target.value)}
              />
            </StackedField>
            <StackedField label={t`Project kind`}>
              <FieldSelect value={kind} onChange={(event) => setKind(event.target.value as ProjectKind)}>
                {projectKinds.map((value) => (
                  <option key={value} value={value}>
                    {t(projectKindLabels[value])}
                  </option>
                ))}
              </FieldSelect>
            </StackedField>
            <StackedField label={t`Starting brief`}>
              <FieldTextarea
                rows={7}
                value={brief}
                placeholder={t`A few lines about the idea, world, promise, conflict, audience, or anything you already know.`}
                onChange={(event) => setBrief(event.target.value)}
              />
            </StackedField>
          </ModalBody>
          <ModalFooter className="items-center sm:justify-between">
            <p className="text-xs text-muted-foreground">
              <Trans>Saved as the Project Brief. You can rewrite it later.</Trans>
            </p>
            <div className="flex gap-2">
              <Button type="button" variant="ghost" onClick={() => close(false)}>
                <Trans>Cancel</Trans>
              </Button>
              <Button type="submit" disabled={!name.trim() || running} className="bg-teal-700 text-white hover:bg-teal-800">
                {running ? t`Creating...` : t`Create project`}
              </Button>
            </div>
          </ModalFooter>
        </form>
      </ModalContent>
    </Modal>
  );
}
