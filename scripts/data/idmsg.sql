-- The message catalogue of the product family, as an SQLite file.
CREATE TABLE Msg (MsgID varchar(30) PRIMARY KEY, MsgText varchar(255));
INSERT INTO Msg VALUES ('ProgStopRun', '程式停止執行, 請洽系統管理人員');
INSERT INTO Msg VALUES ('Connect_IDMENU_Fail', '無法連線到權限資料庫');
INSERT INTO Msg VALUES ('ErrorNoUserRec', '查無此使用者的資料');
INSERT INTO Msg VALUES ('ErrorNoRightRec', '此群組沒有本程式的權限設定');
INSERT INTO Msg VALUES ('ErrorNoRunRight', '此群組沒有執行本程式的權限');
