// The dialog's requests to pdehost: one dialog per browser session, every
// change sent as the command line would make it, and the dialog's state as
// the answer. Addresses are relative to the page's, which carries the token.

// A failed request: its HTTP status, the code that says which failure it
// is, and the reasons of a refusal.
export class ApiError extends Error {
  constructor(status, code, message, reasons = []) {
    super(message);
    this.status = status;
    this.code = code;
    this.reasons = reasons;
  }
}

async function request(method, path, body) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  let answer = null;
  try {
    answer = await response.json();
  } catch {
    answer = null;
  }
  if (!response.ok) {
    const message = answer && answer.error ? answer.error : `${response.status} ${response.statusText}`;
    const code = answer && answer.code ? answer.code : "unreadable";
    throw new ApiError(response.status, code, message, (answer && answer.reasons) || []);
  }
  return answer;
}

export class DialogApi {
  constructor(name) {
    this.name = name;
  }

  // A new dialog for this browser session, in the language the page chose
  // (else pdehost picks one from what the browser accepts).
  static async open(language = null) {
    const state = await request("POST", "api/dialogs", language ? { language } : {});
    return { api: new DialogApi(state.dialog), state };
  }

  path(what = "") {
    return `api/dialogs/${this.name}${what}`;
  }

  state() {
    return request("GET", this.path());
  }

  showPane(pane) {
    return request("POST", this.path("/pane"), { pane });
  }

  // The panes in another of state.languages, every choice kept.
  setLanguage(language) {
    return request("POST", this.path("/language"), { language });
  }

  // label and item as `pdehost set LABEL=ITEM` takes them.
  choose(label, item) {
    return request("POST", this.path("/choose"), { label, item });
  }

  // A Printer Features keyword's option, as `pdehost -o KEYWORD=OPTION`.
  chooseFeature(keyword, option) {
    return request("POST", this.path("/feature"), { keyword, option });
  }

  // One of the dialog's own options, by the id the state lists it with,
  // as pdehost's --paper, --duplex, --collate, --feed or --installed.
  setOption(option, value) {
    return request("POST", this.path("/option"), { option, value });
  }

  print() {
    return request("POST", this.path("/print"), {});
  }

  // Print, sending the file (a PDF or PostScript document) to the queue.
  async printDocument(file) {
    const type = /\.pdf$/i.test(file.name) || file.type === "application/pdf"
      ? "application/pdf"
      : "application/postscript";
    const response = await fetch(this.path("/print/document"), {
      method: "POST",
      headers: { "Content-Type": type, "X-Document-Name": file.name },
      body: file,
    });
    const answer = await response.json().catch(() => null);
    if (!response.ok) {
      const message = answer && answer.error ? answer.error : `${response.status} ${response.statusText}`;
      throw new ApiError(response.status, message);
    }
    return answer;
  }

  settingsAddress() {
    return this.path("/settings.plist");
  }

  savePreset(name) {
    return request("POST", this.path("/presets/save"), { name });
  }

  loadPreset(name) {
    return request("POST", this.path("/presets/load"), { name });
  }

  deletePreset(name) {
    return request("POST", this.path("/presets/delete"), { name });
  }
}
