// Passes on Helper's answer for 3; Helper must be declared earlier in the translation unit.
bool D() { return Helper(3); }
