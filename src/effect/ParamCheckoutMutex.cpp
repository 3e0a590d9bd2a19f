/*
 * Gives the shared lock its single definition; std::mutex is constant-initialised.
 */
#include "ParamCheckoutMutex.hpp"

std::mutex param_checkout_mutex;
