// Plain text content from the raw strings of DXF TEXT and MTEXT: symbol codes decoded, MTEXT formatting
// removed, paragraph breaks as newlines. Pure functions over UTF-8; nothing fails.
#pragma once

#include <string>
#include <string_view>

namespace vantric::formats::dxf {

// "%%c" Ø, "%%d" °, "%%p" ±, "%%%" %; the over- and underline switches "%%o" and "%%u" are dropped; any
// other "%%" sequence (three-digit character codes included) is kept as it stands.
std::string decode_text_percent_codes(std::string_view text);

// The plain content of an MTEXT whose chunks (group 3 in file order, then group 1) are already joined:
// formatting codes and grouping braces dropped, "\P" and "\X" as newlines, stacked fractions as "a/b",
// percent codes decoded, every line trimmed and the whole trimmed.
std::string clean_mtext_content(std::string_view text);

// Removes Unicode white space at both ends.
std::string trim_unicode(std::string_view text);

}  // namespace vantric::formats::dxf
