#include "constants/DeviceTables.h"

// Defined in this order; destroyed at exit in the reverse order.

const std::vector<std::string> defaultMidiPortNames{ "Unknown-test" };

const std::vector<int> edtbFieldWidths{
    1, 29, 12, 12, 12, 12, 12, 8, 8, 8, 12, 8, 8, 8, 12, 8, 8, 8, 1, 1, 1
};

const std::vector<int> prm2FieldWidths{ 11, 11, 11, 11, 11, 11, 11, 8, 4, 4, 4, 4, 4,
                                        12, 11, 11, 11, 11, 11, 22, 5, 5, 8, 8, 8, 28 };

const std::vector<int> pprmFieldWidths{ 9, 9, 9, 9, 9, 9, 9, 7, 4, 4, 4, 4 };
