#include "forms.h"

#include "program.h"

void registerShellForms(Program& program) {
    (void)program;
}
