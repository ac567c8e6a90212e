#pragma once

namespace zv::system {

// A thread whose 256-bit vector registers hold upper halves left by AVX code
// (or a thread made by one: a new thread starts with its maker's registers)
// runs every instruction of code built without AVX, such as LibRaw's, with
// a false dependency on them: a RAW development took 45 % longer. Clears
// them where the CPU has them; nothing elsewhere. Safe between any two
// calls: no upper half outlives a function boundary.
void clear_upper_vector_state();

// Whether those upper halves are in use, where the CPU can tell (false
// where it cannot).
bool upper_vector_state_in_use();

// Whether the CPU runs AVX2, asked once: for kernels written for it beside
// their plain loops.
bool cpu_has_avx2();

}  // namespace zv::system
