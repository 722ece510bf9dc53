// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { isInsideSignInUi } from "./sign_in_sdk";

function fixture(html: string): HTMLElement {
  const root = document.createElement("div");
  root.innerHTML = html;
  return root;
}

describe("isInsideSignInUi", () => {
  const page = fixture(`
    <div class="cl-rootBox"><span id="root-box-child"><b id="deep">x</b></span></div>
    <div class="cl-card" id="card"></div>
    <div class="cl-userButtonPopoverCard"><button id="popover-button"></button></div>
    <button class="cl-userButtonPopoverActionButton" id="action"></button>
    <div class="cl-userPreview"><img id="avatar" /></div>
    <section class="cl-userProfile"><input id="profile-field" /></section>
    <div data-clerk-user-button><span id="user-button-label"></span></div>
    <p data-localization-key="signIn.title" id="localized"></p>
    <div class="cl-rootBoxes"><span id="near-miss-class"></span></div>
    <div class="sidebar"><button id="sidebar-button" data-clerk="x"></button></div>
    <div class="not-cl-card"><span id="suffix-class"></span></div>
  `);
  const byId = (id: string) => page.querySelector(`#${id}`);

  it.each([
    ["a descendant several levels inside the root box", "deep", true],
    ["the card itself", "card", true],
    ["a button inside the user button's popover", "popover-button", true],
    ["a popover action button", "action", true],
    ["the user preview's picture", "avatar", true],
    ["a field of the profile pages", "profile-field", true],
    ["a label inside the user button", "user-button-label", true],
    ["a localized text", "localized", true],
    ["a class that only starts like a widget's", "near-miss-class", false],
    ["a class that only ends like a widget's", "suffix-class", false],
    ["an element of the page's own", "sidebar-button", false],
  ])("%s", (_name, id, inside) => {
    expect(isInsideSignInUi(byId(id))).toBe(inside);
  });

  it("looks from a text node's element, and takes no element for outside", () => {
    expect(isInsideSignInUi(byId("deep")!.firstChild)).toBe(true);
    expect(isInsideSignInUi(page.querySelector(".sidebar")!.appendChild(document.createTextNode("y")))).toBe(false);
    expect(isInsideSignInUi(null)).toBe(false);
    expect(isInsideSignInUi(window)).toBe(false);
  });
});
