// The text forms of numbers and the reading rules of the data, scratch and console texts.
//
// Writing never depends on the locale: the point is ".", the exponent letter "E", no separators.
// Each digit string is that of the exact binary value, cut to 21 significant digits with ties
// to even, then rounded for display with exact halves going up. Reading yields the extended
// value nearest (ties to even) to the first 28 significant digits of a token, rounded half-even.
// A read that fails throws gt::text::RunError (EInOutError, "Invalid input" or the device's error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "extended/extended.h"
#include "text/run_error.h"
#include "text/source.h"

namespace gt::text {

// ---- Writing. The append_ forms add to `out`; the others return the text. -----------------

// Default form: sign or blank, 21 digits with the point after the first, "E", exponent sign and
// at least four exponent digits: 29 characters for every finite value. Infinities and NaNs give
// "+Inf", "-Inf" or "Nan" right-aligned in 29 columns.
void append_default(std::string& out, long double x);
std::string default_form(long double x);

// Fixed form with `width` columns and `decimals` digits after the point (216 at most; a negative
// count selects the exponential form with width). A text over 255 characters gives way to the
// exponential form with the same width. Blanks pad on the left up to `width`; a longer text is
// never cut. Meant for widths and decimals from 0 to 32767.
void append_fixed(std::string& out, long double x, int32_t width, int32_t decimals);
std::string fixed_form(long double x, int32_t width, int32_t decimals);

// Exponential form with width w: w - 8 significant digits, at least 2 and at most 21.
void append_exponential(std::string& out, long double x, int32_t width);
std::string exponential_form(long double x, int32_t width);

// Count with no width: decimal digits, "-" before a negative value, never "+".
void append_count(std::string& out, int64_t value);
std::string count_text(int64_t value);

// ---- Reading from a Source. ----------------------------------------------------------------

// The byte that ends the readable data wherever it stands (Ctrl-Z).
constexpr int kDataEnd = 26;

// Real-number rule: skips white space (codes <= 32), reads one token of at most 255 characters.
// A missing token reads as 0 only when the skipping reached the physical end after at least one
// skipped character; otherwise, and for a malformed token, it throws "Invalid input".
long double read_real(Source& in);
// Up to `count` reals by the same rule into out[0..count), with the fault as a value: returns
// how many were read before the first read where read_real would throw "Invalid input" (count
// when there is none). A failing read of the source still throws.
std::size_t read_reals(Source& in, long double* out, std::size_t count);
// The same into values packed in their 10 bytes.
std::size_t read_reals(Source& in, extended::Packed* out, std::size_t count);
// The same into 12-byte records (extended::Record).
std::size_t read_reals(Source& in, extended::Record* out, std::size_t count);

// Count rule: an unsigned 32-bit count with the base prefixes $, x, X, 0x, % and &. A missing
// token reads as 0; a malformed token or a value above 4294967295 throws "Invalid input".
uint32_t read_count(Source& in);

// Text field of at most `max_len` characters: no skipping, stops before CR, LF, byte 26 or the
// end of the data; the line end is left for read_line_end().
std::string read_field(Source& in, std::size_t max_len);

// One character as it stands (no skipping); byte 26 at the end of the data.
char read_char(Source& in);

// Skips up to and including the next line end (LF, CR LF or a lone CR); stops at the end of
// the data (the physical end or a byte 26).
void read_line_end(Source& in);

// True when the data are at their end: the physical end or a byte 26 is next.
bool at_data_end(Source& in);

}  // namespace gt::text
