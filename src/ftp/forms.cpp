#include "forms.h"

#include "program.h"

void registerFtpForms(Program& program) {
    (void)program;
}
