// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocaleProvider } from "@/i18n/locale_provider";
import { character, charterItem, period } from "../../tests/support/story_cards";
import { CardSaveReportProvider, TransientNotice, transientNoticeMs, type UndoNotice } from "./card_frame";
import { CharacterCard } from "./character_panels";
import { CharterItemCard } from "./charter_panel";
import { PeriodCard } from "./periods_panel";

const routes = vi.hoisted(() => ({
  updateCharterItem: vi.fn(),
  updatePeriod: vi.fn(),
  updateCharacter: vi.fn(),
}));
vi.mock("@/api/routes", async (original) => ({ ...(await original<object>()), ...routes }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
const reports: string[] = [];

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  reports.length = 0;
  for (const route of Object.values(routes)) route.mockReset().mockResolvedValue({ ok: true });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

const render = (node: React.ReactNode) =>
  act(() =>
    root.render(
      <LocaleProvider>
        <CardSaveReportProvider value={(status, scope, message) => reports.push(`${status} ${scope} ${message}`)}>
          {node}
        </CardSaveReportProvider>
      </LocaleProvider>,
    ),
  );

const field = (label: string) => {
  const caption = [...host.querySelectorAll("label > span")].find((span) => span.firstChild?.textContent === label);
  return caption!.parentElement!.querySelector("input, textarea, select") as HTMLInputElement;
};

/** Types into an uncontrolled field as React sees it, then leaves it. */
async function typeAndLeave(element: HTMLInputElement | HTMLTextAreaElement, value: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), "value")!.set!;
    setter.call(element, value);
    element.dispatchEvent(new Event("input", { bubbles: true }));
    element.focus();
    element.blur();
  });
}

const callbacks = { projectId: "p", onChanged: vi.fn(), onResync: vi.fn(), onOptimisticRemove: vi.fn(), onOpenDocument: vi.fn() };

describe("TransientNotice", () => {
  const notice = (undo: () => Promise<void>): UndoNotice => ({ key: 1, label: '"Part One" moved to Trash', undo });
  const undoButton = () => host.querySelector("button")!;

  it.each([
    ["succeeds", () => Promise.resolve()],
    ["fails", () => Promise.reject(new Error("refused"))],
  ])("Undo is disabled at once and the notice goes when the undo %s", async (_name, outcome) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let finish!: () => void;
    const undo = vi.fn(() => new Promise<void>((done) => (finish = done)).then(outcome));
    const onDismiss = vi.fn();
    render(<TransientNotice notice={notice(undo)} onDismiss={onDismiss} />);
    await act(async () => undoButton().click());
    expect(undoButton().disabled).toBe(true);
    expect(onDismiss).not.toHaveBeenCalled();
    await act(async () => finish());
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });

  it("goes by itself after 6000 ms, not before", () => {
    vi.useFakeTimers();
    const onDismiss = vi.fn();
    render(<TransientNotice notice={notice(() => Promise.resolve())} onDismiss={onDismiss} />);
    act(() => vi.advanceTimersByTime(transientNoticeMs - 1));
    expect(onDismiss).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe("card saves", () => {
  it("a Charter rule of 281 characters turns the counter red and is still saved as typed", async () => {
    render(<CharterItemCard {...callbacks} item={{ id: "c1", ...charterItem({ title: "T" }) }} />);
    // "T — " and the rule: 4 + 277 characters.
    const rule = "r".repeat(277);
    await typeAndLeave(field("Rule") as unknown as HTMLTextAreaElement, rule);
    const counter = [...host.querySelectorAll("span")].find((span) => span.textContent === "281/280")!;
    expect(counter.className).toContain("text-destructive");
    expect(host.textContent).toContain("Past this the rule is cut short");
    expect(routes.updateCharterItem).toHaveBeenCalledWith({ charterItemId: "c1", content: rule });
    expect(reports).toEqual(["saving project Saving Charter item...", "saved project Saved Charter item"]);
  });

  it("leaving the Charter title unchanged still saves it, and only it", async () => {
    render(
      <CharterItemCard
        {...callbacks}
        item={{ id: "c1", ...charterItem({ title: "Past tense", content: "Always.", state: "accepted" }) }}
      />,
    );
    await typeAndLeave(field("Title"), "Past tense");
    expect(routes.updateCharterItem).toHaveBeenCalledExactlyOnceWith({ charterItemId: "c1", title: "Past tense" });
  });

  it("leaving a period's name unchanged sends nothing; a changed one sends only the name", async () => {
    render(
      <PeriodCard
        period={{ id: "w", ...period({ name: "Winter", summary: "Cold." }) }}
        onChanged={vi.fn()}
        onResync={vi.fn()}
        onDelete={vi.fn()}
      />,
    );
    await typeAndLeave(field("Name"), "Winter");
    expect(routes.updatePeriod).not.toHaveBeenCalled();
    await typeAndLeave(field("Name"), "Deep winter");
    expect(routes.updatePeriod).toHaveBeenCalledExactlyOnceWith({ periodId: "w", name: "Deep winter" });
  });

  it("aliases on three lines are saved as two trimmed names, with no other field", async () => {
    const card = { id: "a", ...character({ name: "Ada", role: "villain" as never }) };
    render(
      <CharacterCard
        {...callbacks}
        kind="character"
        card={card}
        mergeCandidates={[]}
        documentsById={new Map()}
        onOpenEvidence={vi.fn()}
        onEvidenceResolved={vi.fn()}
        onReturnToPanel={vi.fn()}
        expandedEvidenceIds={new Set()}
        onEvidenceExpandedChange={vi.fn()}
      />,
    );
    // A role the vocabulary does not know shows as Unknown and is never written back.
    expect((field("Role") as unknown as HTMLSelectElement).value).toBe("unknown");
    await typeAndLeave(field("Aliases") as unknown as HTMLTextAreaElement, "  the keeper \n\n Old Ada  ");
    expect(routes.updateCharacter).toHaveBeenCalledExactlyOnceWith({ characterId: "a", aliases: ["the keeper", "Old Ada"] });
    expect(reports.at(-1)).toBe("saved project Saved aliases");
    // Merging needs another card: with none there is no merge block.
    expect(host.textContent).not.toContain("Merge duplicate");
  });

  it("a refused character save reports its text and puts the field back as loaded", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    routes.updateCharacter.mockRejectedValue(new Error("500"));
    render(
      <CharacterCard
        {...callbacks}
        kind="character"
        card={{ id: "a", ...character({ name: "Ada" }) }}
        mergeCandidates={[]}
        documentsById={new Map()}
        onOpenEvidence={vi.fn()}
        onEvidenceResolved={vi.fn()}
        onReturnToPanel={vi.fn()}
        expandedEvidenceIds={new Set()}
        onEvidenceExpandedChange={vi.fn()}
      />,
    );
    await typeAndLeave(field("Name"), "Broken");
    expect(reports.at(-1)).toBe("error project Could not save character");
    expect(field("Name").value).toBe("Ada");
  });
});
