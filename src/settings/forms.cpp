#include "forms.h"

#include "program.h"

void registerSettingsForms(Program& program) {
    (void)program;
}
