// Steps the host tests take in the real app's page again and again: waiting for it to show
// something, finding a control by its words, typing as a paste does, and signing in through the
// test's "system browser" (installRecordingBrowser), which finishes the sign-in on its own.
import type { Page } from "./driver";

export const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** How long a step in the real app may take on a loaded machine, for vi.waitFor. */
export const patient = { timeout: 30_000, interval: 200 };

/**
 * Asks `probe` until it answers something truthy, and answers that. A probe that throws (a
 * page the inspector lost in a reload) is asked again; time running out names the last error.
 */
export async function until<T>(
  what: string,
  probe: () => Promise<T | null | undefined | false> | T | null | undefined | false,
  ms = 30_000,
  everyMs = 200,
): Promise<T> {
  const deadline = Date.now() + ms;
  let lastError: unknown = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${lastError ? `: ${String(lastError)}` : ""}`);
    await sleep(everyMs);
  }
}

/** An expression for the first element matching `selector` whose trimmed text is `text`. */
export const byText = (selector: string, text: string) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

/** An expression: whether the page holds an element matching `selector`. */
export const has = (selector: string) => `Boolean(document.querySelector(${JSON.stringify(selector)}))`;

export const signInButton = byText("button", "Sign in");

/** The editor's writing surface in the open document. */
export const editable = `[data-testid="editor-slot"] [contenteditable="true"]`;

// Sets a field's value as a paste would and tells React, whose listeners read the input event.
export const typeInto = (selector: string, text: string) => `(() => {
  const field = document.querySelector(${JSON.stringify(selector)});
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, "value").set.call(field, ${JSON.stringify(text)});
  field.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
})()`;

/** Presses Sign in once the page shows it; the test's system browser does the rest. */
export async function pressSignIn(page: Page): Promise<void> {
  await until("the sign-in button", () => page.evaluate<boolean>(`Boolean(${signInButton})`));
  await page.evaluate(`${signInButton}.click()`);
}

/** Signs in and waits until the page shows `showing` (a selector: the workspace, the editor). */
export async function signIn(page: Page, showing: string): Promise<void> {
  await pressSignIn(page);
  await until(`${showing} after signing in`, () => page.evaluate<boolean>(has(showing)));
}

/** Opens the document from its sidebar row and waits until `editor` shows `text`. */
export async function openDocument(page: Page, documentId: string, text: string, editor = editable): Promise<void> {
  const row = `[data-testid="document-row-${documentId}"]`;
  await until("the document's row", () => page.evaluate<boolean>(has(row)));
  await page.evaluate(`document.querySelector(${JSON.stringify(row)}).click()`);
  await until(`"${text}" in the editor`, async () =>
    (await page.evaluate<string>(`document.querySelector(${JSON.stringify(editor)})?.textContent ?? ""`)).includes(text),
  );
}
