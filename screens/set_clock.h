// The Set Clock screen: six fields for the local date and time, checked
// and then set through the platform's clock setter.
#pragma once

int set_clock();
