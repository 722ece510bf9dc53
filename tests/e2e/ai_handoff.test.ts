// The assistant in the whole workspace, against the stand-in: a question about a selected
// passage opens the AI panel with the draft and goes out once, and a writer without any
// project finds the welcome chat in the editorial desk.
import { expect, test } from "vitest";
import { rightClickWord, type TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

const settle = { timeout: 15_000 };
let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "The rain fell on the harbour." }] }],
  }),
);

test("a question about a selected passage opens the panel with the draft and is sent once", async () => {
  tab = await rig.open("/", {
    bridge: {
      serviceOrigin: rig.standIn.origin,
      aiKeys: { [rig.standIn.rest.state.ownerId]: { keys: { gemini: "g-key" }, researchKeys: {} } },
    },
  });
  const page = tab.page;
  await page.getByRole("tree", { name: "Library" }).waitFor();
  await page.getByTestId(`document-row-${rig.ids.Prologue}`).click();
  await page.getByRole("button", { name: "Formatted view" }).click();
  await page.locator(".ProseMirror").waitFor();
  await rightClickWord(page, "harbour");
  await page.locator("[data-editor-context-menu]").getByRole("menuitem", { name: "Ask about selection", exact: true }).click();

  const panel = page.getByRole("region", { name: "Quorvel AI" });
  const composer = panel.getByTestId("quorvel-chat").getByRole("textbox");
  await expect.poll(() => composer.inputValue(), settle).toBe("What do you think of this passage?");
  expect(await panel.getByTestId("selected-text-chip").textContent()).toContain("harbour");
  const posts = () => rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat");
  expect(posts()).toHaveLength(0);

  await expect.poll(() => composer.getAttribute("placeholder"), settle).toBe("Write to Quorvel...");
  await composer.press("Enter");
  await expect.poll(() => posts().length, settle).toBe(1);
  expect(posts()[0].body).toMatchObject({ documentId: rig.ids.Prologue, selectedText: expect.stringContaining("harbour") });
  await expect.poll(() => panel.getByRole("button", { name: "Send message" }).count(), settle).toBe(1);
  await page.waitForTimeout(500);
  expect(posts()).toHaveLength(1);
});

test("without any project the desk's welcome holds the welcome chat, which answers", async () => {
  rig.standIn.rest.reset();
  tab = await rig.open("/", {
    bridge: {
      serviceOrigin: rig.standIn.origin,
      aiKeys: { [rig.standIn.rest.state.ownerId]: { keys: { gemini: "g-key" }, researchKeys: {} } },
    },
  });
  const chat = tab.page.getByTestId("desk-welcome-chat").getByTestId("welcome-chat");
  await chat.waitFor(settle);
  await chat.getByRole("button", { name: "What is Quorvel, in short?" }).click();
  await expect.poll(() => chat.locator('[data-role="assistant"]').last().textContent(), settle).toContain("because the tide turns.");
  expect(rig.standIn.rest.callsTo("POST", "/api/v1/quorvel/basic-chat")[0].body).toMatchObject({ projectId: null, language: "auto" });
});
