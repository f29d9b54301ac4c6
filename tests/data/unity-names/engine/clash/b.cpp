/*
 * Gives a character code less 48, or -1 for codes above 57.
 */
namespace {
int hex_value(unsigned c) {
  if (c > 57) return -1;
  return c - 48;
}
}  // namespace
int B(unsigned char c) { return hex_value(c); }
