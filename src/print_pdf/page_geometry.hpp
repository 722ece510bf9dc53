#pragma once
// The paper and margins a print page asks for in its style sheets. WebKitGTK's printing
// takes both from the print settings, never from CSS, so the host reads them from the page's
// @page rules and hands them to the print operation.
#include <string_view>

#include "platform/print.hpp"

namespace quorvel::print_pdf {

// Reads the @page rules without a selector in the page's <style> elements, in order; a later
// declaration wins. Sizes: A3, A4, A5, B4, B5, letter, legal, ledger (with portrait or
// landscape) or one or two lengths; margins: the shorthand and its four longhands. Lengths
// in mm, cm, Q, in, pt, pc or px; anything unreadable keeps what was there. A page without
// such rules prints on A4 with no margins.
platform::PageGeometry page_geometry_of(std::string_view html);

}  // namespace quorvel::print_pdf
