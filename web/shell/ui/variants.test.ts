import { describe, expect, test } from "vitest";
import { badgeVariants } from "./badge";
import { buttonVariants } from "./button";
import { cn } from "./cn";

describe("class merging", () => {
  test.each([
    { values: ["h-8 px-2", "h-10"], merged: "px-2 h-10" },
    { values: ["text-sm", false, null, undefined, ["font-medium", { "text-lg": true, hidden: false }]], merged: "font-medium text-lg" },
    { values: ["bg-primary hover:bg-primary/80", "bg-destructive"], merged: "hover:bg-primary/80 bg-destructive" },
  ])("$merged", ({ values, merged }) => {
    expect(cn(...values)).toBe(merged);
  });

  test("a caller's height on a default Button replaces the size's height", () => {
    const classes = cn(buttonVariants({ variant: "default", size: "default" }), "h-10").split(" ");
    expect(classes).toContain("h-10");
    expect(classes).not.toContain("h-8");
  });

  test("variant tables fall back to their defaults", () => {
    expect(buttonVariants()).toBe(buttonVariants({ variant: "default", size: "default" }));
    expect(buttonVariants()).toContain("bg-primary text-primary-foreground");
    expect(badgeVariants()).toContain("[a]:hover:bg-primary/80");
  });
});
