// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import { AiResponseWarmup } from "./ai_response";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

function mount() {
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  act(() => root.render(<AiResponseWarmup />));
  return { host, root };
}

it("renders its sample hidden, bit by bit while idle, then leaves nothing behind, once per page", () => {
  vi.useFakeTimers();
  const first = mount();
  expect(first.host.innerHTML).toBe("");
  act(() => vi.advanceTimersByTime(200));
  expect(first.host.firstElementChild?.getAttribute("aria-hidden")).toBe("true");
  expect(first.host.textContent).toContain("Title");
  const shown: string[] = [];
  for (let i = 0; i < 10 && first.host.innerHTML !== ""; i++) {
    shown.push(first.host.textContent ?? "");
    act(() => vi.advanceTimersByTime(200));
  }
  expect(shown.at(-1)).toContain("The last words");
  expect(first.host.innerHTML).toBe("");

  const second = mount();
  act(() => vi.advanceTimersByTime(2_000));
  expect(second.host.innerHTML).toBe("");
  act(() => {
    first.root.unmount();
    second.root.unmount();
  });
});
