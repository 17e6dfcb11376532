#include "ShellFixture.h"
