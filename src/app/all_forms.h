#pragma once

class Program;

// Registers every window of the program with `program`, as the program does
// at start-up; tests and the screenshot tool build the same whole program.
void registerAllForms(Program& program);
