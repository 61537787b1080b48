#include "mes.h"
