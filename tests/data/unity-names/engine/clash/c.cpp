// Ignores its argument and returns true; visible only within its translation unit.
static bool Helper(int) { return true; }
