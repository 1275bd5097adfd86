// Quillory's browser extension. What it offers is decided by Quillory, not
// by the extension: the native host reads what the user switched on in
// Quillory's Options page and says so at every connection and whenever it
// changes. The toolbar button is enabled exactly while the button is switched
// on; the two page menu entries exist exactly while the menu is, with the
// captions Quillory gives them.

const HOST = "@QUILLORY_HOST_NAME@";
const MENU_TRANSLATE = "quillory-translate";
const MENU_OPTIONS = "quillory-options";

// What the host said last, and the replies to requests, for the curious
// (and for tests through the debugging protocol).
const quillory = {
    state: {button: false, translate: null, options: null},
    menus: {},
    connected: false,
    lastReply: null,
    lastError: null,
};
globalThis.quillory = quillory;

let port = null;
let nextId = 1;
const waiting = new Map();
// State changes are applied one after the other.
let applying = Promise.resolve();

function connect() {
    if (port)
        return port;
    port = chrome.runtime.connectNative(HOST);
    quillory.connected = true;
    port.onMessage.addListener(onHostMessage);
    port.onDisconnect.addListener(() => {
        const error = chrome.runtime.lastError;
        quillory.lastError = error ? error.message : "the host ended";
        quillory.connected = false;
        port = null;
        for (const [, settle] of waiting)
            settle({kind: "result", ok: false, error: quillory.lastError});
        waiting.clear();
        // Without a host nothing is offered.
        applyState({kind: "state", button: false, translate: null, options: null});
    });
    port.postMessage({kind: "state"});
    return port;
}

function onHostMessage(message) {
    if (message && message.kind === "state") {
        applyState(message);
        return;
    }
    quillory.lastReply = message;
    const settle = message && waiting.get(message.id);
    if (settle) {
        waiting.delete(message.id);
        settle(message);
    }
}

function applyState(message) {
    const state = {
        button: message.button === true,
        translate: typeof message.translate === "string" && message.translate ? message.translate : null,
        options: typeof message.options === "string" && message.options ? message.options : null,
    };
    quillory.state = state;
    applying = applying.then(() => showState(state)).catch((e) => { quillory.lastError = String(e); });
    return applying;
}

async function showState(state) {
    if (state.button)
        await chrome.action.enable();
    else
        await chrome.action.disable();
    await chrome.contextMenus.removeAll();
    const menus = {};
    if (state.translate) {
        chrome.contextMenus.create(
            {id: MENU_TRANSLATE, title: state.translate, contexts: ["page", "selection", "link"]});
        menus[MENU_TRANSLATE] = state.translate;
    }
    if (state.options) {
        chrome.contextMenus.create({id: MENU_OPTIONS, title: state.options, contexts: ["page", "selection", "link"]});
        menus[MENU_OPTIONS] = state.options;
    }
    quillory.menus = menus;
}

// Sends one request to Quillory through the host; resolves with its reply.
function request(message) {
    const id = nextId++;
    return new Promise((resolve) => {
        waiting.set(id, resolve);
        try {
            connect().postMessage(Object.assign({id: id}, message));
        } catch (e) {
            waiting.delete(id);
            resolve({kind: "result", ok: false, error: String(e)});
        }
    });
}

function translate(text, html) {
    return request({kind: "translate", text: String(text), html: html === true});
}
quillory.translate = translate;
quillory.showOptions = () => request({kind: "options"});

// The page's selection, or when nothing is selected its whole document.
async function pageContent(tabId) {
    const [result] = await chrome.scripting.executeScript({
        target: {tabId: tabId},
        func: () => {
            const selected = String(window.getSelection());
            if (selected.trim())
                return {text: selected, html: false};
            return {text: "<!DOCTYPE html>\n" + document.documentElement.outerHTML, html: true};
        },
    });
    return result.result;
}

async function translateTab(tab) {
    try {
        const content = await pageContent(tab.id);
        await translate(content.text, content.html);
    } catch (e) {
        quillory.lastError = String(e);
    }
}

chrome.action.onClicked.addListener((tab) => translateTab(tab));

chrome.contextMenus.onClicked.addListener((info, tab) => {
    if (info.menuItemId === MENU_OPTIONS) {
        quillory.showOptions();
        return;
    }
    if (info.menuItemId !== MENU_TRANSLATE)
        return;
    if (info.selectionText && info.selectionText.trim())
        translate(info.selectionText, false);
    else if (info.linkText && info.linkText.trim())
        translate(info.linkText, false);
    else if (tab)
        translateTab(tab);
});

chrome.runtime.onStartup.addListener(() => connect());
chrome.runtime.onInstalled.addListener(() => connect());
// Nothing is offered until the host has said what to offer.
chrome.action.disable();
connect();
