// The link prompt's question and its check: the same on both surfaces, so neither lets a script
// address into the text. Its title and placeholder stay English in every interface language.
import { msg } from "@lingui/core/macro";
import type { Translate } from "@/i18n/locale_provider";
import type { Prompt } from "@/shell/confirm";
import { linkAddress } from "./link_address";

/** The address typed, "" to remove the link, or null for a cancel. */
export async function askLinkAddress(prompt: Prompt, t: Translate, current?: string): Promise<string | null> {
  const answer = await prompt({
    title: "Link",
    placeholder: "Link URL",
    defaultValue: current,
    validate: (text) => {
      if (!text.trim()) return null;
      const checked = linkAddress(text);
      if (checked.ok) return null;
      if (checked.reason === "too-long") return t(msg`That address is too long for a link.`);
      return t(msg`Links can only go to a web address (https://…) or an email address (mailto:…).`);
    },
  });
  if (answer === null) return null;
  if (!answer.trim()) return "";
  const checked = linkAddress(answer);
  return checked.ok ? checked.href : null;
}
