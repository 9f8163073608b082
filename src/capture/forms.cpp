#include "forms.h"

#include "program.h"

void registerCaptureForms(Program& program) {
    (void)program;
}
