/*
 * Subtracts 48 from a character code without a range check: 55 gives 7.
 */
namespace {
inline int hex_value(int c) { return c - 48; }
}  // namespace
int A(int c) { return hex_value(c); }
