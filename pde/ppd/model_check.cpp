// The panes are made for one printer: a PPD of any other maker or model is
// refused before anything is built from it.
#include <pde/option_model.h>

#include <cstring>

static const unsigned char kManufacturerKeyword[] = "\x0c"
                                                    "Manufacturer";
static const unsigned char kModelNameKeyword[] = "\x09"
                                                 "ModelName";

// The keyword's value, zero-terminated, compared exactly with expected.
static Boolean _MyKeywordValueIs(PPDContextViel* ppd, ConstStr255Param keyword,
                                 const char* expected) {
    SInt16 mainIndex = ppdGetMainIndex(ppd, keyword);
    if (mainIndex == 0) return false;
    Str255 value = {};
    if (ppdGetInvocationString(ppd, mainIndex, 0, value, sizeof(value)) != noErr || value[0] == 0)
        return false;
    char text[256];
    p2cstrcpy(text, value);
    return std::strcmp(text, expected) == 0;
}

OSStatus Common_CheckPrinterModel(MyContextBlock* context, PPDContextViel* ppd) {
    (void)context;
    // The library's own statuses are not passed on: every refusal is the same.
    if (!_MyKeywordValueIs(ppd, kManufacturerKeyword, kPDESupportedMaker))
        return kPDEErrNotSupported;
    if (!_MyKeywordValueIs(ppd, kModelNameKeyword, MyPPDModels[0].modelName))
        return kPDEErrNotSupported;
    if (MyPPDModels[0].modelNumber == -1) return kPDEErrNotSupported;
    return noErr;
}
