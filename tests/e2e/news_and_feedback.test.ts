// The service's news and the feedback dialog in the workspace, in Chromium against the stand-in
// service: which announcement the banner shows, its dismissal, the news panel's texts, reading
// and hiding, the collapsed rail's news button, and feedback sent with and without context.
import type { Page } from "playwright-core";
import { describe, expect, test } from "vitest";
import type { TestPage } from "./harness";
import { fixtureRigForSuite } from "./suite_pages";

let tab: TestPage | undefined;

const rig = fixtureRigForSuite("workspace.tsx", (rest) =>
  rest.seed({ projects: [{ name: "Novel", documents: [{ title: "Prologue", contentText: "It began at sea." }] }] }),
);

async function open(options: { collapsed?: boolean } = {}): Promise<Page> {
  tab = await rig.open("/", {
    bridge: { serviceOrigin: rig.standIn.origin },
    beforeLoad: (page) =>
      page.addInitScript((collapsed) => {
        if (collapsed) localStorage.setItem("quorvel:workspace-layout:v3", JSON.stringify({ state: { leftCollapsed: true }, version: 0 }));
      }, options.collapsed ?? false),
  });
  await tab.page.getByTestId("workspace-grid").waitFor();
  return tab.page;
}

const banner = (page: Page) => page.getByTestId("announcement-banner");
const panel = (page: Page) => page.getByTestId("announcements-panel");
const announcementPosts = () => rig.standIn.rest.callsTo("POST", "/api/v1/announcements").map((call) => call.body);
const patient = { timeout: 10_000 };

describe("the banner", () => {
  test.each([
    {
      case: "the later of two warnings, with a dismiss button",
      seeded: [
        { title: "Maintenance on Sunday", severity: "warning", startsAt: "2026-03-01T09:00:00.000Z" },
        { title: "Sync is slow today", severity: "warning", startsAt: "2026-03-04T09:00:00.000Z" },
        { title: "New export formats", severity: "info", startsAt: "2026-06-01T09:00:00.000Z" },
      ],
      shown: "Sync is slow today",
      dismissible: true,
    },
    {
      case: "a critical one, even dismissed, without a dismiss button",
      seeded: [
        { title: "Sync is slow today", severity: "warning", startsAt: "2026-03-04T09:00:00.000Z" },
        { title: "Update now: a fault loses footnotes", severity: "critical", startsAt: "2026-01-01T00:00:00.000Z", dismissed: true },
      ],
      shown: "Update now: a fault loses footnotes",
      dismissible: false,
    },
    {
      case: "nothing when the only one is dismissed or ended",
      seeded: [
        { title: "Old news", severity: "info", dismissed: true },
        { title: "Ended", severity: "critical", active: false },
      ],
      shown: null,
      dismissible: false,
    },
  ] as const)("shows $case, the same after a refresh", async ({ seeded, shown, dismissible }) => {
    rig.standIn.rest.seed({ announcements: seeded.map((a) => ({ ...a })) });
    const page = await open();
    const check = async () => {
      if (shown === null) return expect(await banner(page).count()).toBe(0);
      await expect.poll(() => banner(page).innerText(), patient).toBe(shown);
      expect(await banner(page).getByRole("button", { name: "Dismiss announcement" }).count()).toBe(dismissible ? 1 : 0);
    };
    await check();
    // A focus refreshes the list: the start times now arrive as texts.
    const gets = rig.standIn.rest.callsTo("GET", "/api/v1/announcements").length;
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect.poll(() => rig.standIn.rest.callsTo("GET", "/api/v1/announcements").length, patient).toBe(gets + 1);
    await check();
  });

  test("dismissing the banner sends the dismissal and shows the next one", async () => {
    const ids = ["ann-later", "ann-earlier"];
    rig.standIn.rest.seed({
      announcements: [
        { id: ids[0], title: "Sync is slow today", severity: "warning", startsAt: "2026-03-04T09:00:00.000Z" },
        { id: ids[1], title: "Maintenance on Sunday", severity: "warning", startsAt: "2026-03-01T09:00:00.000Z" },
      ],
    });
    const page = await open();
    await banner(page).getByRole("button", { name: "Dismiss announcement" }).click();
    await expect.poll(() => banner(page).innerText(), patient).toBe("Maintenance on Sunday");
    await expect.poll(announcementPosts, patient).toEqual([{ action: "dismiss", id: ids[0] }]);
  });

  test("a failed dismissal leaves the banner gone and the workspace working", async () => {
    rig.standIn.rest.seed({ announcements: [{ title: "Sync is slow today", severity: "warning" }] });
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/announcements", status: 500 });
    const page = await open();
    await banner(page).getByRole("button", { name: "Dismiss announcement" }).click();
    await expect.poll(() => banner(page).count(), patient).toBe(0);
    await page.getByRole("tree", { name: "Library" }).waitFor();
  });
});

describe("the news panel", () => {
  test.each([
    {
      case: "one announcement: its title, start date and body",
      seeded: [{ title: "New export formats", body: "EPUB and **DOCX** are here.", startsAt: "2026-03-02T12:00:00.000Z" }],
      title: "New export formats",
      dateLine: "Mar 2, 2026",
      body: "EPUB and DOCX are here.",
    },
    {
      case: "one ended announcement",
      seeded: [{ title: "Maintenance", active: false, read: true, startsAt: "2025-11-20T12:00:00.000Z" }],
      title: "Maintenance",
      dateLine: "Nov 20, 2025 · ended",
      body: "",
    },
    {
      case: "several, two unread",
      seeded: [{ title: "First" }, { title: "Second", read: true }, { title: "Third" }],
      title: "2 unread",
      dateLine: null,
      body: null,
    },
    {
      case: "several, all read",
      seeded: [
        { title: "First", read: true },
        { title: "Second", read: true },
      ],
      title: "Nothing new",
      dateLine: null,
      body: null,
    },
  ])("reads right for $case", async ({ seeded, title, dateLine, body }) => {
    rig.standIn.rest.seed({ announcements: seeded });
    const page = await open();
    await page.getByRole("button", { name: /^News/ }).click();
    await panel(page).waitFor();
    expect(await panel(page).getByRole("heading").first().innerText()).toBe(title);
    if (dateLine !== null) expect(await panel(page).getByText(dateLine, { exact: true }).count()).toBe(1);
    if (body) expect(await panel(page).innerText()).toContain(body);
    if (body === null) expect(await panel(page).locator("article").count()).toBe(seeded.length);
  });

  test("opening it marks every unread one read, shown as unread until it closes; Don't show again hides one, and the last leaves Nothing here yet.", async () => {
    const [first, second] = ["ann-first", "ann-second"];
    rig.standIn.rest.seed({
      announcements: [
        { id: first, title: "First" },
        { id: second, title: "Second", read: true },
      ],
    });
    const page = await open();
    await expect.poll(() => page.getByTestId("news-unread").innerText(), patient).toBe("1");
    await page.getByRole("button", { name: /^News/ }).click();
    await expect.poll(announcementPosts, patient).toEqual([{ action: "read", ids: [first] }]);
    expect(await panel(page).getByRole("heading").first().innerText()).toBe("1 unread");
    expect(await panel(page).getByTestId(`announcement-${first}`).getByTitle("Unread").count()).toBe(1);
    expect(await panel(page).getByTestId(`announcement-${second}`).getByTitle("Unread").count()).toBe(0);
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByTestId("news-unread").count(), patient).toBe(0);
    await page.getByRole("button", { name: /^News/ }).click();
    expect(await panel(page).getByRole("heading").first().innerText()).toBe("Nothing new");

    await panel(page).getByTestId(`announcement-${first}`).getByLabel("Don't show again").click();
    await expect.poll(() => panel(page).getByRole("heading").first().innerText(), patient).toBe("Second");
    await panel(page).getByLabel("Don't show again").click();
    await expect.poll(() => panel(page).innerText(), patient).toContain("Nothing here yet.");
    await expect.poll(announcementPosts, patient).toEqual([
      { action: "read", ids: [first] },
      { action: "hide", id: first },
      { action: "hide", id: second },
    ]);
    expect(rig.standIn.rest.state.announcements.every((a) => a.hidden)).toBe(true);
  });

  test("the collapsed rail's news button shows the unread count and opens the panel", async () => {
    rig.standIn.rest.seed({ announcements: [{ title: "First" }, { title: "Second" }] });
    const page = await open({ collapsed: true });
    const news = page.getByRole("button", { name: "Open news" });
    await expect.poll(() => news.innerText(), patient).toBe("2");
    await news.click();
    await expect.poll(() => panel(page).getByRole("heading").first().innerText(), patient).toBe("2 unread");
    await page.keyboard.press("Escape");
    await expect.poll(() => news.innerText(), patient).toBe("");
  });

  test("the collapsed rail has no news button without announcements", async () => {
    const page = await open({ collapsed: true });
    await page.getByRole("button", { name: "Send feedback" }).waitFor();
    expect(await page.getByRole("button", { name: "Open news" }).count()).toBe(0);
  });
});

describe("feedback", () => {
  const dialog = (page: Page) => page.getByTestId("feedback-dialog");
  const sent = () => rig.standIn.rest.state.feedback as Record<string, any>[];

  async function openFeedback(page: Page) {
    await page.getByRole("button", { name: "Feedback", exact: true }).click();
    await dialog(page).waitFor();
  }

  test("sends the type, the message as typed and the context, then clears the message", async () => {
    const page = await open();
    await page.getByRole("treeitem", { name: /Novel/ }).first().click();
    await openFeedback(page);
    const send = dialog(page).getByRole("button", { name: "Send feedback" });
    await dialog(page).getByRole("textbox").fill("   ");
    expect(await send.isDisabled()).toBe(true);

    await dialog(page).getByRole("combobox").selectOption("idea");
    await dialog(page).getByRole("textbox").fill("  A word count per chapter, please.\n");
    await send.click();
    await expect.poll(() => dialog(page).getByRole("status").innerText(), patient).toBe("Feedback sent. Thank you.");
    expect(await dialog(page).getByRole("textbox").inputValue()).toBe("");
    expect(sent()).toEqual([
      {
        type: "idea",
        message: "  A word count per chapter, please.\n",
        context: {
          included: true,
          timestamp: expect.stringMatching(/^\d{4}-\d\d-\d\dT/),
          app: {
            url: rig.site.url("/"),
            userAgent: expect.stringContaining("Chrome"),
            language: "en-US",
            viewport: { width: expect.any(Number), height: expect.any(Number) },
          },
          workspace: expect.objectContaining({ projectName: "Novel", mode: expect.any(String) }),
        },
      },
    ]);
  });

  test("without context only the time goes; an undelivered answer and a refusal read as the service says", async () => {
    const page = await open();
    await openFeedback(page);
    await dialog(page).getByLabel("Include technical context").uncheck();
    await dialog(page).getByRole("textbox").fill("The export stalls.");

    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/feedback", status: 200, body: { ok: true, delivered: false } });
    await dialog(page).getByRole("button", { name: "Send feedback" }).click();
    await expect
      .poll(() => dialog(page).getByRole("status").innerText(), patient)
      .toBe("Feedback captured locally. Configure email delivery to receive it in your inbox.");
    const [call] = rig.standIn.rest.callsTo("POST", "/api/v1/feedback");
    expect(call.body).toEqual({ type: "bug", message: "The export stalls.", context: { included: false, timestamp: expect.any(String) } });

    // Closing and reopening keeps the choices; a refusal keeps the message for another try.
    await dialog(page).getByRole("textbox").fill("Second try.");
    await page.keyboard.press("Escape");
    await openFeedback(page);
    expect(await dialog(page).getByRole("textbox").inputValue()).toBe("Second try.");
    expect(await dialog(page).getByLabel("Include technical context").isChecked()).toBe(false);
    rig.standIn.rest.fault({
      method: "POST",
      path: "/api/v1/feedback",
      status: 429,
      body: { ok: false, error: "Too many messages today." },
    });
    await dialog(page).getByRole("button", { name: "Send feedback" }).click();
    await expect.poll(() => dialog(page).getByRole("status").innerText(), patient).toBe("Too many messages today.");
    rig.standIn.rest.fault({ method: "POST", path: "/api/v1/feedback", status: 502, body: "<html>Bad gateway</html>" });
    await dialog(page).getByRole("button", { name: "Send feedback" }).click();
    await expect.poll(() => dialog(page).getByRole("status").innerText(), patient).toBe("Could not send feedback");
    expect(await dialog(page).getByRole("textbox").inputValue()).toBe("Second try.");
  });
});
