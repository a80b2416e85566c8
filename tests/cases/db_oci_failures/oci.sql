create table t (who varchar2(10));
insert into t values ('setup');
