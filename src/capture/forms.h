#pragma once

class Program;

// Registers the windows of this folder with the program.
void registerCaptureForms(Program& program);
