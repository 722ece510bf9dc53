// Every control's words fit its box, or wrap cleanly, in all five languages at the window's
// minimum size: a label cut by its own box (wider content than room) is a fault.
import { expect, test } from "vitest";
import { fixtureRigForSuite } from "./suite_pages";

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({
    projects: [
      {
        name: "The Salt Marsh Chronicles",
        documents: [
          { title: "Chapter Three: The Tide Comes In", contentText: "Water." },
          { title: "Chapter Three: The Tide Goes Out", contentText: "Sand." },
        ],
      },
    ],
  }),
);

/**
 * The labelled controls whose text is wider than their box, or whose box runs past the pane that
 * clips it, with the widths.
 */
const clippedControls = () => {
  const clipper = (element: HTMLElement) => {
    for (let up = element.parentElement; up; up = up.parentElement) {
      if (getComputedStyle(up).overflowX !== "visible") return up;
    }
    return null;
  };
  return [...document.querySelectorAll<HTMLElement>("button, a, select, [role=menuitem], [role=tab], label")]
    .filter((element) => element.offsetParent !== null && (element.textContent ?? "").trim() !== "")
    .flatMap((element) => {
      const text = (element.textContent ?? "").trim().slice(0, 40);
      if (element.scrollWidth > element.clientWidth + 1) return [`${text} (${element.scrollWidth} > ${element.clientWidth})`];
      const box = element.getBoundingClientRect();
      const pane = clipper(element)?.getBoundingClientRect();
      if (pane && (box.right > pane.right + 1 || box.left < pane.left - 1)) return [`${text} (past its pane)`];
      return [];
    });
};

test.each(["en", "de", "fr", "es", "it"])("no control's words are cut at 900 × 600 in %s", async (language) => {
  const tab = await rig.open(`/?lang=${language}`, { bridge: { serviceOrigin: rig.standIn.origin } });
  try {
    await tab.page.setViewportSize({ width: 900, height: 600 });
    await tab.page
      .getByTestId(/^project-row-/)
      .first()
      .waitFor();
    await tab.page
      .getByTestId(/^project-row-/)
      .first()
      .click();
    await tab.page
      .getByTestId(/^document-row-/)
      .first()
      .waitFor();
    expect(await tab.page.evaluate(clippedControls)).toEqual([]);
    // A document's header holds more than the brief's: its title field beside the language.
    await tab.page
      .getByTestId(/^document-row-/)
      .first()
      .click();
    await tab.page.getByLabel("Project language").or(tab.page.locator("header select")).first().waitFor();
    expect(await tab.page.evaluate(clippedControls)).toEqual([]);
  } finally {
    await tab.close();
  }
});

test("names cut to fit the sidebar show in full on hover", async () => {
  const tab = await rig.open("/", { bridge: { serviceOrigin: rig.standIn.origin } });
  try {
    await tab.page.setViewportSize({ width: 900, height: 600 });
    await tab.page
      .getByTestId(/^project-row-/)
      .first()
      .click();
    await tab.page
      .getByTestId(/^document-row-/)
      .first()
      .waitFor();
    const titles = await tab.page.locator("[title]").evaluateAll((elements) => elements.map((element) => element.getAttribute("title")));
    expect(titles).toEqual(
      expect.arrayContaining(["The Salt Marsh Chronicles", "Chapter Three: The Tide Comes In", "Chapter Three: The Tide Goes Out"]),
    );
  } finally {
    await tab.close();
  }
});
