// The app's own page in the real host runs under the content-security policy that the local
// server sends with it: the app boots and does its own work (blob: and data: addresses, answers
// as raw bytes), while script injected into the page reaches no other host.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, expect, it } from "vitest";
import { WebSocketServer } from "ws";
import { Host, userFolders, type Page } from "./driver";

let host: Host;
let page: Page;
let elsewhere: Server;
let sockets: WebSocketServer;
const heard: string[] = [];
const consoleLines: string[] = [];

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

beforeAll(async () => {
  elsewhere = createServer((request, response) => {
    heard.push(`${request.method} ${request.url}`);
    response.writeHead(200, { "Content-Type": "image/png", "Access-Control-Allow-Origin": "*" });
    response.end();
  });
  await new Promise<void>((done) => elsewhere.listen(0, "127.0.0.1", done));
  sockets = new WebSocketServer({ server: elsewhere });
  sockets.on("connection", () => heard.push("websocket"));
  host = await Host.start(userFolders());
  page = await host.page("http://127.0.0.1:");
  page.on("Console.messageAdded", (params) => consoleLines.push(String(params.message?.text ?? "")));
  await page.call("Console.enable");
  // Boots again with the console watched from the first line on.
  await page.evaluate(`(() => { setTimeout(() => location.reload(), 300); console.info("reloading"); })()`);
});

afterAll(async () => {
  page?.close();
  await host?.stop();
  sockets?.close();
  elsewhere?.close();
});

it("boots the app's page with no part of it refused by the policy", async () => {
  const deadline = Date.now() + 20_000;
  const signInShown = `[...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Sign in")`;
  await sleep(1_000);
  while (!(await page.evaluate<boolean>(signInShown).catch(() => false)) && Date.now() < deadline) await sleep(200);
  expect(await page.evaluate<boolean>(signInShown)).toBe(true);
  // Its style sheet applied and its picture of the product drawn.
  expect(await page.evaluate<string>("getComputedStyle(document.body).display")).toBe("flex");
  expect(consoleLines).toContain("reloading");
  expect(consoleLines.filter((line) => /Content Security Policy|Refused to/i.test(line))).toEqual([]);
});

it("lets the page use the blob: and data: addresses it makes and fetch raw-byte answers", async () => {
  const outcome = await page.evaluate(`(async () => {
    const blob = URL.createObjectURL(new Blob(["made here"], { type: "text/plain" }));
    const fromBlob = await (await fetch(blob)).text();
    const fromData = await (await fetch("data:text/plain,inline")).text();
    const image = await new Promise((done) => {
      const probe = new Image();
      probe.onload = () => done("loaded");
      probe.onerror = () => done("refused");
      probe.src = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    });
    const pdf = await window.__QUORVEL_HOST__.invoke("print_html_pdf", { html: "<p>under the policy</p>" });
    return { fromBlob, fromData, image, pdf: new TextDecoder().decode(new Uint8Array(pdf).subarray(0, 4)) };
  })()`);
  expect(outcome).toEqual({ fromBlob: "made here", fromData: "inline", image: "loaded", pdf: "%PDF" });
});

it("keeps injected script from loading or sending anything to another host", async () => {
  const other = `http://127.0.0.1:${(elsewhere.address() as AddressInfo).port}`;
  const outcome = await page.evaluate(`(async () => {
    const refused = [];
    document.addEventListener("securitypolicyviolation", (event) => refused.push(event.effectiveDirective));
    const image = await new Promise((done) => {
      const probe = new Image();
      probe.onload = () => done("loaded");
      probe.onerror = () => done("refused");
      probe.src = ${JSON.stringify(`${other}/pixel.png?secret=1`)};
    });
    try { navigator.sendBeacon(${JSON.stringify(`${other}/beacon`)}, "secret"); } catch {}
    try { new WebSocket(${JSON.stringify(`ws://127.0.0.1:${(elsewhere.address() as AddressInfo).port}/`)}); } catch {}
    await new Promise((done) => setTimeout(done, 500));
    return { image, refused: [...new Set(refused)].sort() };
  })()`);
  await sleep(500);
  expect(outcome).toEqual({ image: "refused", refused: ["connect-src", "img-src"] });
  expect(heard).toEqual([]);
});
