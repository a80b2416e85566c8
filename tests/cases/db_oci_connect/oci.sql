create table t (who varchar2(20));
attach 'bare.db' as bare;
create table bare.standin_users (name text, password text);
insert into bare.standin_users values ('app', 'tiger');
