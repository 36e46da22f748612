#include "textio/run_error.h"
