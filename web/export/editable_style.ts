// The part of a PDF style that the PDF dialog lets the writer change, and how a stored
// customisation is laid over its preset.
import { defaultPdfStyleId, headingLevels, pdfStylePresets, type HeadingLevel, type HeadingStyle, type PdfStyle } from "./pdf_style";

export type EditableHeading = Pick<
  HeadingStyle,
  "fontSize" | "lineHeight" | "fontWeight" | "fontStyle" | "textAlign" | "textTransform" | "marginTop" | "marginBottom" | "pageBreakBefore"
> & { pageBreakAfter: boolean };

export interface EditableStyle {
  typography: PdfStyle["typography"];
  paragraph: Pick<PdfStyle["paragraph"], "firstLineIndent" | "marginTop" | "marginBottom" | "firstAfterHeadingIndent">;
  headings: Record<HeadingLevel, EditableHeading>;
}

function presetOf(id: string): PdfStyle {
  return pdfStylePresets.find((style) => style.id === id) ?? pdfStylePresets.find((style) => style.id === defaultPdfStyleId)!;
}

export function editableStyleOf(presetId: string): EditableStyle {
  const preset = presetOf(presetId);
  const { fontFamily, fontSize, lineHeight, textAlign, hyphenation } = preset.typography;
  const { firstLineIndent, marginTop, marginBottom, firstAfterHeadingIndent } = preset.paragraph;
  const headings = {} as Record<HeadingLevel, EditableHeading>;
  for (const level of headingLevels) {
    const h = preset.headings[level];
    headings[level] = {
      fontSize: h.fontSize,
      lineHeight: h.lineHeight,
      fontWeight: h.fontWeight,
      fontStyle: h.fontStyle,
      textAlign: h.textAlign,
      textTransform: h.textTransform,
      marginTop: h.marginTop,
      marginBottom: h.marginBottom,
      pageBreakBefore: h.pageBreakBefore,
      pageBreakAfter: h.pageBreakAfter ?? false,
    };
  }
  return {
    typography: { fontFamily, fontSize, lineHeight, textAlign, hyphenation },
    paragraph: { firstLineIndent, marginTop, marginBottom, firstAfterHeadingIndent },
    headings,
  };
}

/** The preset's editable style with a stored customisation laid over it, section by section and heading by heading. */
export function effectiveEditableStyle(presetId: string, stored: Partial<EditableStyle> | null | undefined): EditableStyle {
  const base = editableStyleOf(presetId);
  if (!stored) return base;
  const headings = { ...base.headings };
  for (const level of headingLevels) headings[level] = { ...base.headings[level], ...stored.headings?.[level] };
  return {
    typography: { ...base.typography, ...stored.typography },
    paragraph: { ...base.paragraph, ...stored.paragraph },
    headings,
  };
}
