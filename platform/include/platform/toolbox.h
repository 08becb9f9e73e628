/* Windows, controls, menus, events, nibs, standard alerts, Gestalt and the
 * text utilities.
 *
 * Controls live in an embedding tree whose root belongs to a window. A
 * control's value is kept within its minimum and maximum: a value set
 * outside them is pinned to the nearer bound. Disposing of a window
 * disposes of every control still inside it; a control embedded into
 * another window's tree lives on with its new container.
 *
 * Every reference is checked: given a window, control, menu, event, target
 * or nib that is gone (or NULL), a call answers paramErr, or 0, NULL or
 * false when it has no status, and changes nothing. A call that runs out of
 * memory answers memFullErr and leaves nothing half made. */
#ifndef PLATFORM_TOOLBOX_H
#define PLATFORM_TOOLBOX_H

#include <platform/core_objects.h>

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;
typedef struct OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueIBNibRef* IBNibRef;
typedef struct OpaqueDialogPtr* DialogRef;

typedef struct {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
} Rect;

typedef struct {
    OSType signature;
    SInt32 id;
} ControlID;

typedef SInt16 ControlPartCode;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuCommand;
typedef SInt16 DialogItemIndex;
typedef SInt16 AlertType;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef double EventTime;
typedef UInt32 EventAttributes;

enum { kControlEntireControl = 0 };

/* The kinds of control this toolbox knows. */
typedef enum {
    kPXControlKindRoot = 0,
    kPXControlKindUserPane = 1,
    kPXControlKindPopupButton = 2,
    kPXControlKindCheckBox = 3,
    kPXControlKindStaticText = 4,
    kPXControlKindPushButton = 5
} PXControlKind;

/* SetControlData tag: the static text's string, as a CFStringRef. */
#define kControlStaticTextCFStringTag PLATFORM_FOURCC('c', 'f', 's', 't')

/* ---- Windows ------------------------------------------------------------ */

/* A window with an empty root control, in *window; paramErr without a place
 * for it. Host and tests only. */
PLATFORM_API OSStatus PXCreateWindow(const Rect* bounds, CFStringRef title, WindowRef* window);
/* Disposes of the window with every control inside it. */
PLATFORM_API void DisposeWindow(WindowRef window);
/* The window's root control, in *root. */
PLATFORM_API OSStatus GetRootControl(WindowRef window, ControlRef* root);
/* The default button, in *button (NULL when there is none). */
PLATFORM_API OSStatus GetWindowDefaultButton(WindowRef window, ControlRef* button);
/* Makes button (NULL: none) the default; paramErr for a control of
 * another window or the root. */
PLATFORM_API OSStatus SetWindowDefaultButton(WindowRef window, ControlRef button);
/* The control of the window with that ID, at any depth; errUnknownControl
 * when none has it. */
PLATFORM_API OSStatus GetControlByID(WindowRef window, const ControlID* id, ControlRef* control);
/* Windows alive now (for leak checks). */
PLATFORM_API CFIndex PXLiveWindowCount(void);
/* Controls alive now, not counting the windows' root controls. */
PLATFORM_API CFIndex PXLiveControlCount(void);
/* Windows, controls, events, nib references and alerts not yet run, alive
 * now: 0 when a test or the host has given back everything it made. */
PLATFORM_API CFIndex PXLiveToolboxObjectCount(void);

/* ---- Controls ----------------------------------------------------------- */

/* Each Create call makes the control last in the window's root, in
 * *control; paramErr for a window that is gone or no bounds. */
/* A user pane, which may hold other controls. */
PLATFORM_API OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                                            ControlRef* control);
/* A push button with the title. */
PLATFORM_API OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds,
                                              CFStringRef title, ControlRef* control);
/* A checkbox with the title, its value initialValue pinned to 0 or 1. */
PLATFORM_API OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title,
                                            SInt32 initialValue, Boolean autoToggle,
                                            ControlRef* control);
/* A static text showing text (style is not used). */
PLATFORM_API OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds,
                                              CFStringRef text, const void* style,
                                              ControlRef* control);
/* A popup button with an empty menu of its own; value, minimum and maximum
 * are 0 until whoever fills the menu sets the range (the maximum never
 * follows the item count by itself). A checkbox ranges over 0 and 1; the
 * other kinds over 0 only. */
PLATFORM_API OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds,
                                               CFStringRef title, SInt16 menuID,
                                               Boolean variableWidth, SInt16 titleWidth,
                                               SInt16 titleJustification, UInt32 titleStyle,
                                               ControlRef* control);
/* Disposes of the control with everything inside it; a root goes only with
 * its window. */
PLATFORM_API void DisposeControl(ControlRef control);
/* The control's kind; kPXControlKindRoot for a control that is gone. */
PLATFORM_API PXControlKind PXGetControlKind(ControlRef control);
/* Gives the control an ID; paramErr without one. */
PLATFORM_API OSStatus SetControlID(ControlRef control, const ControlID* id);
/* The control's ID, in *id ({0, 0} until one is set). */
PLATFORM_API OSStatus GetControlID(ControlRef control, ControlID* id);
/* The window the control is in; NULL for a control that is gone. */
PLATFORM_API WindowRef GetControlOwner(ControlRef control);
/* The container, in *parent; errUnknownControl for a root. */
PLATFORM_API OSStatus GetSuperControl(ControlRef control, ControlRef* parent);
/* The number of controls directly inside, in *count. */
PLATFORM_API OSStatus CountSubControls(ControlRef control, UInt16* count);
/* The index-th control directly inside (from 1), in *sub;
 * errUnknownControl past the last. */
PLATFORM_API OSStatus GetIndexedSubControl(ControlRef control, UInt16 index, ControlRef* sub);
/* Moves control (with its subcontrols) into container, possibly of another
 * window; it becomes the container's last subcontrol. paramErr for a root,
 * a container that holds no controls, or a move into itself. */
PLATFORM_API OSStatus EmbedControl(ControlRef control, ControlRef container);
/* Stores the control's bounds in *bounds (all 0 for a control that is
 * gone) and returns bounds. */
PLATFORM_API Rect* GetControlBounds(ControlRef control, Rect* bounds);
/* Sets the bounds; nothing without them. */
PLATFORM_API void SetControlBounds(ControlRef control, const Rect* bounds);
/* Shows or hides the control (nothing is drawn). */
PLATFORM_API OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw);
/* Whether the control itself is visible. */
PLATFORM_API Boolean IsControlVisible(ControlRef control);
/* The value; 0 for a control that is gone. */
PLATFORM_API SInt16 GetControlValue(ControlRef control);
/* Sets the value, pinned to the minimum and maximum. */
PLATFORM_API void SetControlValue(ControlRef control, SInt16 value);
/* The minimum never exceeds the maximum: a minimum set above the maximum
 * raises the maximum with it, a maximum set below the minimum lowers the
 * minimum; either way the value is pinned again. */
/* The minimum; 0 for a control that is gone. */
PLATFORM_API SInt16 GetControlMinimum(ControlRef control);
/* Sets the minimum, as said above. */
PLATFORM_API void SetControlMinimum(ControlRef control, SInt16 minimum);
/* The maximum; 0 for a control that is gone. */
PLATFORM_API SInt16 GetControlMaximum(ControlRef control);
/* Sets the maximum, as said above. */
PLATFORM_API void SetControlMaximum(ControlRef control, SInt16 maximum);
/* Enabling and visibility are the control's own states; a container's
 * states are not consulted. */
/* Enables the control. */
PLATFORM_API OSStatus EnableControl(ControlRef control);
/* Disables the control: a person's click on it is refused. */
PLATFORM_API OSStatus DisableControl(ControlRef control);
/* Whether the control itself is enabled. */
PLATFORM_API Boolean IsControlEnabled(ControlRef control);
/* Keeps a number for whoever made the control. */
PLATFORM_API void SetControlReference(ControlRef control, SInt32 data);
/* That number; 0 until set or for a control that is gone. */
PLATFORM_API SInt32 GetControlReference(ControlRef control);
/* Sets the title (retained); paramErr for a title that is not a string. */
PLATFORM_API OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title);
/* The title of a button or checkbox, or the text of a static text ("" when
 * none), in *title. Caller releases. */
PLATFORM_API OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* title);
/* Only kControlStaticTextCFStringTag on a static text is supported
 * (errDataNotSupported otherwise): data points to a CFStringRef, size is its
 * size (4, the size of a 32-bit reference, is taken as well); the string
 * is retained by the control. GetControlData stores the string, retained
 * for the caller, who releases it; with a NULL buffer it reports the size
 * only. */
PLATFORM_API OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag,
                                     Size size, const void* data);
/* The static text's string, retained, at buffer; paramErr for a buffer too
 * small for a reference. */
PLATFORM_API OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag,
                                     Size bufferSize, void* buffer, Size* actualSize);
/* The popup button's own menu, borrowed; NULL for any other control. */
PLATFORM_API MenuRef GetControlPopupMenuHandle(ControlRef control);
/* The target that the control's events go to; NULL for a control that is gone. */
PLATFORM_API EventTargetRef GetControlEventTarget(ControlRef control);

/* ---- Menus -------------------------------------------------------------- */

/* The number of items; 0 for a menu that is gone. */
PLATFORM_API UInt16 CountMenuItems(MenuRef menu);
/* Deletes count items from firstItem (1-based), fewer at the end of the
 * menu; paramErr for a first item that does not exist. */
PLATFORM_API OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount count);
/* Appends an enabled item showing text (retained), its index in *newItem;
 * paramErr for a text that is not a string, memFullErr past 32767 items. */
PLATFORM_API OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text,
                                                     MenuItemAttributes attributes,
                                                     MenuCommand commandID, MenuItemIndex* newItem);
/* The item's text in *text, retained for the caller; paramErr for an item
 * that does not exist. */
PLATFORM_API OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item,
                                                 CFStringRef* text);
/* Enables every item. */
PLATFORM_API void EnableAllMenuItems(MenuRef menu);
/* Enables the item; nothing for an item that does not exist. */
PLATFORM_API void EnableMenuItem(MenuRef menu, MenuItemIndex item);
/* Disables the item: a person cannot choose it. Nothing for an item that
 * does not exist. */
PLATFORM_API void DisableMenuItem(MenuRef menu, MenuItemIndex item);
/* Whether the item is enabled; false for an item that does not exist. */
PLATFORM_API Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);

/* ---- Carbon events ------------------------------------------------------ */

enum {
    kEventClassControl = PLATFORM_FOURCC('c', 'n', 't', 'l'),
    kEventControlHit = 1,
    kEventParamDirectObject = PLATFORM_FOURCC('-', '-', '-', '-'),
    typeControlRef = PLATFORM_FOURCC('c', 't', 'r', 'l')
};

typedef struct {
    UInt32 eventClass;
    UInt32 eventKind;
} EventTypeSpec;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

/* proc itself: a routine needs no wrapper here. */
PLATFORM_API EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
/* Nothing to free. */
PLATFORM_API void DisposeEventHandlerUPP(EventHandlerUPP upp);
/* Installs handler for the numTypes event types of list; handlers run
 * newest first. outRef may be NULL. paramErr without a routine. */
PLATFORM_API OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler,
                                          ItemCount numTypes, const EventTypeSpec* list,
                                          void* userData, EventHandlerRef* outRef);
/* Removes the handler; paramErr for one already removed. */
PLATFORM_API OSStatus RemoveEventHandler(EventHandlerRef handler);
/* Removes the handler installed on target with that routine and user data
 * (for code that kept no handler reference). eventNotHandledErr when none. */
PLATFORM_API OSStatus PXRemoveEventHandlerFor(EventTargetRef target, EventHandlerUPP handler,
                                              void* userData);
/* Handlers installed on the target now (for tests). */
PLATFORM_API ItemCount PXCountEventHandlers(EventTargetRef target);

/* A new event of the class and kind, without parameters, in *outEvent. */
PLATFORM_API OSStatus CreateEvent(CFAllocatorRef alloc, UInt32 eventClass, UInt32 kind,
                                  EventTime when, EventAttributes flags, EventRef* outEvent);
/* Frees the event. */
PLATFORM_API void ReleaseEvent(EventRef event);
/* The event's class; 0 for an event that is gone. */
PLATFORM_API UInt32 GetEventClass(EventRef event);
/* The event's kind; 0 for an event that is gone. */
PLATFORM_API UInt32 GetEventKind(EventRef event);
/* Stores a copy of the size bytes at data under name, replacing any
 * earlier value; paramErr for bytes without data. */
PLATFORM_API OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type,
                                        UInt32 size, const void* data);
/* eventParameterNotFoundErr when absent; paramErr when the type differs or
 * the buffer is too small. */
PLATFORM_API OSStatus GetEventParameter(EventRef event, EventParamName name,
                                        EventParamType desiredType, EventParamType* actualType,
                                        UInt32 bufferSize, UInt32* actualSize, void* data);
/* Runs the target's handlers for the event's type, newest first, until one
 * returns something other than eventNotHandledErr; when all pass it on, the
 * control's standard behaviour answers (eventNotHandledErr: nothing to do
 * here). A handler may remove itself, or others, while it runs. */
PLATFORM_API OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
/* Tracking a click, as the dialog does for a person: sets the control's
 * value (a popup: the item; a checkbox: the new state), then sends a
 * control-hit event with the control as direct object. Disabled controls and
 * items refuse (paramErr) and change nothing. */
PLATFORM_API OSStatus PXSimulateControlHit(ControlRef control, SInt16 newValue);

/* ---- Nibs --------------------------------------------------------------- */

/* The nib "<name>.nib" of the bundle's localization in force (else of its
 * development region, as CFBundleCopyResourceURL finds it): an XML
 * property list of our own format (see bundles/NIB_FORMAT.md). A failure
 * sets PXNibGetLastError. */
/* The bundle's nib of that name, in *outNibRef;
 * kIBCarbonRuntimeCantFindNibFile when the bundle has none, and as below. */
PLATFORM_API OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName,
                                                     IBNibRef* outNibRef);
/* The nib in the file, in *outNibRef; kIBCarbonRuntimeCantFindNibFile when
 * there is no such file, kIBCarbonRuntimeObjectNotOfRequestedType when it
 * is no nib. */
PLATFORM_API OSStatus PXCreateNibReferenceFromFile(const char* path, IBNibRef* outNibRef);
/* A new window built from the nib's window of that name, in *window;
 * kIBCarbonRuntimeCantFindObject when the nib has none,
 * kIBCarbonRuntimeObjectNotOfRequestedType when it cannot be built whole. */
PLATFORM_API OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef* window);
/* Frees the nib reference; the windows built from it live on. */
PLATFORM_API void DisposeNibReference(IBNibRef nibRef);
/* Why the last nib call on this thread failed, naming the file; or "". */
PLATFORM_API const char* PXNibGetLastError(void);
/* The controls that GetControlByID did not find in windows built from a
 * nib, on this thread since the last call: one string each, naming the nib
 * file, the window and the control as "sig:id", in the order first asked.
 * The list starts empty again. A new array the caller releases; NULL when
 * memory runs out. */
PLATFORM_API CFArrayRef PXNibCopyMissingControls(void);

/* ---- Standard alerts ---------------------------------------------------- */

enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
enum {
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
    kAlertStdAlertHelpButton = 4
};
enum { kStdCFStringAlertVersionOne = 1 };
enum { kWindowDefaultPosition = 0 };
/* Asks for the platform's standard text of a button. */
#define kAlertDefaultOKText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultCancelText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultOtherText ((CFStringRef)(intptr_t)-1)

typedef struct {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText; /* NULL: no such button; kAlertDefaultOKText: the standard text */
    CFStringRef cancelText;
    CFStringRef otherText;
    SInt16 defaultButton;
    SInt16 cancelButton;
    UInt16 position;
    UInt32 flags;
} AlertStdCFStringAlertParamRec;
typedef AlertStdCFStringAlertParamRec* AlertStdCFStringAlertParamPtr;
typedef void* ModalFilterUPP;

/* The platform's defaults: an OK button with the standard text, nothing
 * else; paramErr for a version other than kStdCFStringAlertVersionOne. */
PLATFORM_API OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param,
                                                    UInt32 version);
/* A new alert of the texts and buttons (the defaults when param is NULL), in
 * *outAlert; paramErr without a message. */
PLATFORM_API OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error,
                                          CFStringRef explanation,
                                          const AlertStdCFStringAlertParamRec* param,
                                          DialogRef* outAlert);
/* Shows the alert until a button is pressed, then disposes of it; the
 * button in *outItemHit. paramErr for an alert that is gone. */
PLATFORM_API OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filterProc,
                                       DialogItemIndex* outItemHit);

/* What an alert shows, as the responder sees it. Button texts are resolved:
 * the standard texts are "OK", "Cancel" and "Don't Save"; a button that does
 * not show has NULL text. */
typedef struct {
    AlertType type;
    CFStringRef message;
    CFStringRef explanation;
    CFStringRef defaultText;
    CFStringRef cancelText;
    CFStringRef otherText;
    SInt16 defaultButton;
    SInt16 cancelButton;
    Boolean helpButton;
} PXAlertInfo;
/* The host's stand-in for the person at the screen: returns the button
 * pressed. With no responder, or when the responder names a button that
 * does not show, an alert is answered by its default button. */
typedef DialogItemIndex (*PXAlertResponder)(const PXAlertInfo* alert, void* userData);
/* Installs the responder (NULL: none) for every alert run from now on. */
PLATFORM_API void PXSetAlertResponder(PXAlertResponder responder, void* userData);
/* Makes the next CreateStandardAlert fail with the given status (tests). */
PLATFORM_API void PXFailNextAlertCreation(OSStatus status);

/* ---- Gestalt and text utilities ---------------------------------------- */

enum { gestaltSystemVersion = PLATFORM_FOURCC('s', 'y', 's', 'v') };
/* The answer to selector in *response; gestaltUndefSelectorErr for any
 * selector but gestaltSystemVersion. */
PLATFORM_API OSErr Gestalt(OSType selector, SInt32* response);
/* The version that Gestalt('sysv') answers, as BCD (0x1049 for 10.4.9;
 * parts above 9 are clamped to 9). Default 0x1049. */
PLATFORM_API void PXSetSystemVersion(SInt32 bcdVersion);
/* "10.4.11" -> 0x1049; -1 when the text is not a version. */
PLATFORM_API SInt32 PXParseSystemVersion(const char* text);

/* Writes the zero-terminated form of a length-prefixed string; dst holds
 * 256 bytes. Returns dst (NULL src: ""). */
PLATFORM_API char* p2cstrcpy(char* dst, ConstStr255Param src);
/* Writes the length-prefixed form of src, cut to 255 bytes; dst holds 256
 * bytes. Returns dst (NULL src: length 0). */
PLATFORM_API StringPtr c2pstrcpy(StringPtr dst, const char* src);

PLATFORM_EXTERN_C_END

#endif
