// The one tip the editor shows, if any: the Scan first, then the brief, then the connector, each
// offered until the writer answers it once.
import { useState } from "react";
import { useLingui } from "@lingui/react/macro";
import type { DocumentNode } from "@/api/model";
import { useTipsStore } from "./tips_store";
import { NoticeCard } from "./notice_card";
import { hoursSince, shouldSuggestBrief, shouldSuggestConnector, shouldSuggestScan } from "./tip_rules";

export interface EditorTipsProps {
  document: DocumentNode;
  documentMode: boolean;
  canScan: boolean;
  onScan(): void;
  briefCharacters?: number;
  onOpenProjectBrief?: () => void;
  hasEverScannedAnything?: boolean;
  hasUsedConnectorAnywhere?: boolean;
}

export function EditorTips(props: EditorTipsProps) {
  const { t, i18n } = useLingui();
  const tips = useTipsStore();
  // The cool-down is judged when the document opens; a tip that comes due while the writer is
  // typing waits for the next document instead of appearing mid-sentence.
  const [openedAt] = useState(() => Date.now());
  if (!props.documentMode) return null;
  const answer = (dismiss: () => void) => {
    tips.noteTipShown();
    dismiss();
  };

  const scanDue =
    props.canScan &&
    shouldSuggestScan({
      characters: props.document.metrics?.characters ?? 0,
      scanState: props.document.scanState ?? "empty",
      hasEverScanned: props.hasEverScannedAnything ?? true,
      dismissed: tips.scanSuggestionDismissed,
    });
  if (scanDue) {
    return (
      <NoticeCard
        title={t`This might be a good moment for a Scan`}
        body={t`Let Quorvel read this document and fill in the project cards for you.`}
        actionLabel={t`Scan`}
        onAction={() => {
          answer(tips.dismissScanSuggestion);
          props.onScan();
        }}
        dismissLabel={t`Not now`}
        onDismiss={() => answer(tips.dismissScanSuggestion)}
        learnMoreHref="/docs#the-scan"
        learnMoreLabel={t`What a Scan does`}
      />
    );
  }

  const { onOpenProjectBrief, briefCharacters } = props;
  const briefDue =
    !!onOpenProjectBrief &&
    typeof briefCharacters === "number" &&
    shouldSuggestBrief({
      briefCharacters,
      hasEverScanned: props.hasEverScannedAnything ?? false,
      dismissed: tips.briefSuggestionDismissed,
    });
  if (briefDue) {
    return (
      <NoticeCard
        title={t`Quorvel knows what you wrote. Not where it is going.`}
        body={t`The Brief is where you say that — and Quorvel will tell you when a chapter drifts from it.`}
        actionLabel={t`Open the Brief`}
        onAction={() => {
          answer(tips.dismissBriefSuggestion);
          onOpenProjectBrief();
        }}
        dismissLabel={t`Not now`}
        onDismiss={() => answer(tips.dismissBriefSuggestion)}
        learnMoreHref="/docs#the-brief"
        learnMoreLabel={t`What the Brief is for`}
      />
    );
  }

  const connectorDue = shouldSuggestConnector({
    hasUsedConnector: props.hasUsedConnectorAnywhere,
    dismissed: tips.connectorSuggestionDismissed,
    hoursSinceLastTip: hoursSince(tips.lastTipShownAt, openedAt),
  });
  if (connectorDue) {
    return (
      <NoticeCard
        title={t`Use Claude or ChatGPT on your manuscript`}
        body={t`Add Quorvel as a connector and your assistant can read your chapters and write into them. No API key and nothing extra to pay: it runs inside the subscription you already have.`}
        actionLabel={t`Show me how`}
        actionHref={`/docs?lang=${encodeURIComponent(i18n.locale)}#connector`}
        onAction={() => answer(tips.dismissConnectorSuggestion)}
        dismissLabel={t`Not now`}
        onDismiss={() => answer(tips.dismissConnectorSuggestion)}
      />
    );
  }
  return null;
}
