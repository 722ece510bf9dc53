// The reader's text of a Markdown surface, for the stats strip: the markers, addresses, note
// comments and footnote marks are not words a reader sees, so they are not counted.

export function markdownReadingText(markdown: string): string {
  return markdown
    .replace(/<!--[^]*?-->/g, "")
    .replace(/^[ \t]{0,3}\[\^[^\]\n]+\]:[ \t]*/gm, "")
    .replace(/\[\^[^\]\n]+\]/g, "")
    .replace(/!?\[([^\]\n]*)\]\([^)\n]*\)/g, "$1")
    .replace(/<\/?[a-z][^>\n]*>/gi, "")
    .replace(/^[ \t]{0,3}(?:#{1,6}[ \t]+|(?:>[ \t]?)+|[-*+][ \t]+|\d+[.)][ \t]+)/gm, "")
    .replace(/(\*\*|__|~~|==|`)/g, "")
    .replace(/(^|[^\p{L}\p{N}])[*_]+|[*_]+(?=$|[^\p{L}\p{N}])/gmu, "$1");
}
