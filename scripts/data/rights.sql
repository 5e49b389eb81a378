-- The demo's rights database, as the menu program of the product family keeps it:
-- a manager (RWXN, group MGR) and a clerk (CLERK, group CLK) who may run QS412
-- but not query cancelled redemptions.
CREATE TABLE ID_User (UserID varchar(20) PRIMARY KEY, UserName varchar(40), UserPWD varchar(20));
CREATE TABLE ID_Right (GrpID varchar(10), APID varchar(10), ProgID varchar(20),
                       RFlag char(1), AFlag char(1), DFlag char(1), UFlag char(1), QFlag char(1), PFlag char(1),
                       PRIMARY KEY (GrpID, APID, ProgID));
INSERT INTO ID_User VALUES ('RWXN', '系統管理員', '');
INSERT INTO ID_User VALUES ('CLERK', '門市人員', '');
INSERT INTO ID_Right VALUES ('MGR', '001', 'QS412', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y');
INSERT INTO ID_Right VALUES ('MGR', 'ZHQ', 'QS412', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y');
INSERT INTO ID_Right VALUES ('CLK', '001', 'QS412', 'Y', 'N', 'N', 'N', 'N', 'Y');
INSERT INTO ID_Right VALUES ('CLK', 'ZHQ', 'QS412', 'Y', 'N', 'N', 'N', 'N', 'Y');
