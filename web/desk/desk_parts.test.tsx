// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { checklistStateLabels, checklistStateOptions } from "@/cards/story_vocabulary";
import { LocaleProvider } from "@/i18n/locale_provider";
import { VocabularyOptions } from "./desk_parts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

it.each([
  { case: "an offered value adds nothing", stored: "accepted", first: "Open" },
  { case: "a known state that is never offered is shown by its label", stored: "dismissed", first: "Dismissed" },
  { case: "a value from another version is shown as stored", stored: "parked", first: "parked" },
  { case: "a value named like an object's own property is only text", stored: "toString", first: "toString" },
])("$case, and the select keeps showing the stored value", ({ stored, first }) => {
  act(() =>
    root.render(
      <LocaleProvider>
        <select value={stored} onChange={() => undefined}>
          <VocabularyOptions value={stored} values={checklistStateOptions} labels={checklistStateLabels} />
        </select>
      </LocaleProvider>,
    ),
  );
  const select = host.querySelector("select")!;
  const shown = [...select.options].map((option) => option.textContent);
  expect(shown[0]).toBe(first);
  expect(shown.slice(-3)).toEqual(["Open", "Accepted", "Resolved"]);
  expect(select.value).toBe(stored);
});
