#include "model/TypeException.h"
