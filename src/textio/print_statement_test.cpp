#include "textio/print_statement.h"
