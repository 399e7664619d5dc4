import QtQuick
import QtTest
import Zelvonet

// The config editor through its real QML: the form's sections follow the protocol chips, typed
// values reach the other tabs, Enter saves from a one-line field but breaks the line in the
// link field, a failed save shows the form's error and the notice, Escape closes.
Item {
    id: top
    width: 360
    height: 740

    AdvancedConfigEditor {
        id: editor
        property var saves: []
        title: "Edit config"
        uri: "vless://u@h.example:8443?security=tls&type=ws&encryption=none&sni=s.example&path=%2Fws#WS"
        remark: "WS"
        onSaved: (link, name) => saves.push([link, name])
    }

    TestCase {
        name: "ConfigEditor"
        when: windowShown

        function child(name) {
            const item = findChild(editor.contentItem, name)
            verify(item, name)
            return item
        }
        function clickOn(name) {
            // Scrolled into view first, as a user would; clicked at a hand's pace (a Flickable
            // takes two clicks in the same instant for one gesture).
            const item = child(name)
            let page = item.parent
            while (page && !page.objectName.endsWith("Page"))
                page = page.parent
            if (page) {
                const y = item.mapToItem(page.contentItem, 0, 0).y
                page.contentY = Math.max(0, Math.min(y - 20, page.contentHeight - page.height))
            }
            mouseClick(item, item.width / 2, item.height / 2, Qt.LeftButton, Qt.NoModifier, 50)
        }
        function type(name, text) {
            const field = child(name)
            field.forceActiveFocus()
            field.selectAll()
            for (const c of text)
                keyClick(c)
        }
        function openEditor() {
            editor.open()
            tryCompare(editor, "opened", true, 2000)
        }
        function cleanup() {
            if (editor.visible) {
                editor.close()
                tryCompare(editor, "visible", false, 2000)
            }
            editor.uri = initialUri
        }
        // The link the editor was declared with, for the tests that open it on another one.
        property string initialUri
        function initTestCase() { initialUri = editor.uri }

        function test_sectionsFollowTheProtocol() {
            openEditor()
            verify(child("manualPage").visible)
            compare(child("addressField").text, "h.example")
            verify(child("securitySection").visible)
            verify(child("transportSection").visible)
            verify(child("pathField").visible)
            verify(!child("methodField").visible)
            compare(child("credentialField").label, "UUID")

            clickOn("protocol_shadowsocks")
            compare(editor.editor.form.protocol, "shadowsocks")
            verify(!child("securitySection").visible)
            verify(!child("transportSection").visible)
            verify(child("methodField").visible)
            compare(child("credentialField").label, Tr.t("password"))

            clickOn("protocol_trojan")
            verify(child("securitySection").visible)
            clickOn("security_reality")
            verify(child("publicKeyField").visible)
            clickOn("transport_grpc")
            verify(child("serviceNameField").visible)
            verify(!child("pathField").visible)
            verify(!child("flowField").visible)
        }

        // The protocol row opens on the config's protocol: its chip is whole in sight, also
        // when it is the last of the row.
        function test_selectedProtocolIsInSight_data() {
            return [
                { tag: "first chip", uri: "vless://u@h.example:443?security=none#A", chip: "protocol_vless" },
                { tag: "last chip", uri: "hysteria2://pw@h.example:443#H", chip: "protocol_hysteria2" }
            ]
        }
        function test_selectedProtocolIsInSight(data) {
            editor.uri = data.uri
            openEditor()
            const row = child("protocolChips")
            const chip = child(data.chip)
            verify(row.contentWidth > row.width, "the row must be longer than its place for this test")
            tryVerify(() => {
                const x = chip.mapToItem(row, 0, 0).x
                return x >= 0 && x + chip.width <= row.width
            }, 2000)
        }

        function test_typedValuesReachTheOtherTabs() {
            openEditor()
            type("addressField", "x.example")
            clickOn("editorTab0")
            verify(child("uriPage").visible)
            compare(child("uriField").text, "vless://u@x.example:8443?security=tls&type=ws&encryption=none&sni=s.example&path=%2Fws#WS")
            type("uriNameField", "My server")
            compare(child("uriField").text, "vless://u@x.example:8443?security=tls&type=ws&encryption=none&sni=s.example&path=%2Fws#My%20server")
            clickOn("editorTab2")
            verify(child("jsonView").text.indexOf("\"address\": \"x.example\"") > 0)
            verify(child("jsonView").text.indexOf("\"remark\": \"My server\"") > 0)
            clickOn("editorTab1")
            compare(child("nameField").text, "My server")
            compare(child("addressField").text, "x.example")
        }

        function test_enterSavesFromOneLineFieldsOnly() {
            openEditor()
            clickOn("editorTab0")
            const field = child("uriField")
            field.forceActiveFocus()
            field.cursorPosition = field.length
            keyClick(Qt.Key_Return)
            compare(editor.saves.length, 0)
            verify(field.text.endsWith("\n"))
            type("uriNameField", "Saved")
            keyClick(Qt.Key_Return)
            compare(editor.saves.length, 1)
            compare(editor.saves[0][1], "Saved")
            verify(editor.saves[0][0].endsWith("#Saved"))
            tryCompare(editor, "visible", false, 2000)
        }

        function test_failedSaveShowsErrorAndNotice() {
            const saves = editor.saves.length
            openEditor()
            type("addressField", " ")
            clickOn("editorSave")
            compare(child("formError").text, "Address is required")
            verify(child("formError").visible)
            verify(child("addressField").invalid)
            verify(!child("portField").invalid)
            compare(child("editorNotice").text, "Fix the highlighted field(s) before saving.")
            verify(child("editorNotice").visible)
            compare(editor.saves.length, saves)
            keyClick(Qt.Key_Escape)
            tryCompare(editor, "visible", false, 2000)
            compare(editor.saves.length, saves)
            // Opened again, it starts afresh.
            openEditor()
            compare(child("addressField").text, "h.example")
            verify(!child("formError").visible)
            verify(!child("addressField").invalid)
            verify(!child("editorNotice").visible)
        }
    }
}
