#include "forms.h"

#include "program.h"

void registerViewerForms(Program& program) {
    (void)program;
}
